// InputDevice.cpp: the DirectInput keyboard and mouse devices.
#include "platform/src/dinput/InputDevice.h"

#include "platform/src/common/FailureInjection.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace platform::dinput {

namespace {

using win32::WindowSystem;

// Serves polled keyboard and mouse state from the window system's events. Each device registers
// itself as an observer; motion and key taps add up in the On... handlers while it is acquired,
// whereas held keys and buttons are taken from the window system at the time of a read. A data
// format has to be set before Acquire succeeds, and neither it nor the cooperative level can
// change while the device is acquired.
constexpr DWORD kKeyboardSize = 256;
constexpr DWORD kMouseSize = sizeof(DIMOUSESTATE2);

// Motion is summed in 64 bits and clamped only when read, so a sum of 3000000000 reads as
// 2147483647 with a 32-bit LONG instead of turning negative.
LONG Saturated(std::int64_t value) {
  return static_cast<LONG>(
      std::clamp<std::int64_t>(value, std::numeric_limits<LONG>::min(),
                               std::numeric_limits<LONG>::max()));
}

// The device methods ask this before anything else, so an injected failure leaves the device's
// state as it was.
bool Injected(const char *kind, HRESULT *code) {
  return detail::ConsumeInjectedFailure(kind, code);
}

} // namespace

InputDevice::InputDevice(bool keyboard)
    : ComObject({IID_IDirectInputDevice8A}), m_keyboard(keyboard) {
  WindowSystem::Get().AddObserver(this);
  All().push_back(this);
}

InputDevice::~InputDevice() {
  WindowSystem::Get().RemoveObserver(this);
  std::erase(All(), this);
}

std::vector<InputDevice *> &InputDevice::All() {
  // Allocated once and never deleted, so a device destroyed during program exit can still remove
  // itself from the list.
  static auto *const devices = new std::vector<InputDevice *>;
  return *devices;
}

DWORD InputDevice::FormatSize() const {
  return m_keyboard ? kKeyboardSize : kMouseSize;
}

void InputDevice::ClearMotion() { m_dx = m_dy = m_dz = 0; }

void InputDevice::ClearTaps() { m_wentDown.fill(false); }

HRESULT InputDevice::SetCooperativeLevel(HWND hwnd, DWORD dwFlags) {
  HRESULT code = S_OK;
  if (Injected("IDirectInputDevice8A::SetCooperativeLevel", &code))
    return code;
  if (m_acquired)
    return DIERR_ACQUIRED;
  const DWORD known = DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND |
                      DISCL_BACKGROUND | DISCL_NOWINKEY;
  // Comparing two bools with != is an exclusive or: exactly one flag of the pair must be given,
  // and both or neither is refused.
  const bool oneSharing = ((dwFlags & DISCL_EXCLUSIVE) != 0) !=
                          ((dwFlags & DISCL_NONEXCLUSIVE) != 0);
  const bool oneScope = ((dwFlags & DISCL_FOREGROUND) != 0) !=
                        ((dwFlags & DISCL_BACKGROUND) != 0);
  if ((dwFlags & ~known) || !oneSharing || !oneScope)
    return DIERR_INVALIDPARAM;
  // Only background, non-exclusive use may do without a window.
  const bool needsWindow =
      (dwFlags & (DISCL_FOREGROUND | DISCL_EXCLUSIVE)) != 0;
  // A null window passes only for background, non-exclusive use; a window that is given is checked
  // in that case too.
  if ((hwnd || needsWindow) && !WindowSystem::Get().IsLiveTopLevel(hwnd))
    return E_HANDLE;
  m_window = hwnd;
  m_flags = dwFlags;
  return DI_OK;
}

HRESULT InputDevice::SetDataFormat(LPCDIDATAFORMAT lpdf) {
  HRESULT code = S_OK;
  if (Injected("IDirectInputDevice8A::SetDataFormat", &code))
    return code;
  if (m_acquired)
    return DIERR_ACQUIRED;
  if (!lpdf || lpdf->dwSize != sizeof(DIDATAFORMAT) ||
      lpdf->dwObjSize != sizeof(DIOBJECTDATAFORMAT) ||
      lpdf->dwDataSize != FormatSize())
    return DIERR_INVALIDPARAM;
  // A nonzero size also marks the format as set, which Acquire tests.
  m_dataSize = lpdf->dwDataSize;
  return DI_OK;
}

HRESULT InputDevice::Acquire() {
  HRESULT code = S_OK;
  if (Injected("IDirectInputDevice8A::Acquire", &code))
    return code;
  WindowSystem &windows = WindowSystem::Get();
  // Comes before the checks, so that a foreground change it delivers to OnForegroundChanged
  // already counts in them.
  windows.Drain();
  if (!m_dataSize)
    return DIERR_INVALIDPARAM;
  if (m_acquired)
    return DI_NOEFFECT;
  if (m_flags & DISCL_FOREGROUND) {
    if (!windows.IsLiveTopLevel(m_window))
      return E_HANDLE;
    if (windows.Foreground() != m_window)
      return DIERR_OTHERAPPHASPRIO;
  }
  m_acquired = true;
  // A new acquisition cancels a loss not yet reported, and motion and taps start from nothing.
  m_lost = false;
  ClearMotion();
  ClearTaps();
  return DI_OK;
}

HRESULT InputDevice::GetDeviceState(DWORD cbData, LPVOID lpvData) {
  HRESULT code = S_OK;
  if (Injected("IDirectInputDevice8A::GetDeviceState", &code))
    return code;
  WindowSystem &windows = WindowSystem::Get();
  windows.Drain();
  // Without a format the size is not compared, but then the device cannot have been acquired
  // either, and the call ends below before writing to the buffer.
  if (!lpvData || (m_dataSize && cbData != m_dataSize))
    return DIERR_INVALIDPARAM;
  // Tested before m_acquired, which a loss clears as well; in the other order DIERR_INPUTLOST
  // would never be returned. Clearing the flag makes it a single report.
  if (m_lost) {
    m_lost = false;
    return DIERR_INPUTLOST;
  }
  if (!m_acquired)
    return DIERR_NOTACQUIRED;
  if (m_keyboard) {
    auto *keys = static_cast<BYTE *>(lpvData);
    // Copies the current keys, then marks the tapped ones as down. A key pressed and released
    // between two reads gives 0x80 once and reads as up the next time.
    std::memcpy(keys, windows.Keys().data(), kKeyboardSize);
    for (DWORD key = 0; key < kKeyboardSize; ++key)
      if (m_wentDown[key])
        keys[key] = 0x80;
    ClearTaps();
    return DI_OK;
  }
  DIMOUSESTATE2 state{};
  state.lX = Saturated(m_dx);
  state.lY = Saturated(m_dy);
  state.lZ = Saturated(m_dz);
  std::copy(windows.Buttons().begin(), windows.Buttons().end(),
            state.rgbButtons);
  // Motion is relative to the last read: movements of 3 and 4 read as 7, and a read straight after
  // gives 0.
  ClearMotion();
  std::memcpy(lpvData, &state, sizeof(state));
  return DI_OK;
}

void InputDevice::OnKeyWentDown(unsigned dik) {
  if (m_keyboard && m_acquired && dik < m_wentDown.size())
    m_wentDown[dik] = true;
}

void InputDevice::OnPointerMotion(int dx, int dy) {
  if (m_keyboard || !m_acquired)
    return;
  m_dx += dx;
  m_dy += dy;
}

void InputDevice::OnWheel(int delta) {
  if (m_keyboard || !m_acquired)
    return;
  m_dz += delta;
}

void InputDevice::OnForegroundChanged(HWND foreground) {
  // Only foreground devices lose their acquisition. Nothing here takes it back when the window
  // returns to the front; the caller has to call Acquire again.
  if (m_acquired && (m_flags & DISCL_FOREGROUND) && foreground != m_window) {
    m_acquired = false;
    m_lost = true;
    ClearMotion();
    ClearTaps();
  }
}

// Unlike a foreground loss this leaves no DIERR_INPUTLOST to report, so the next read gives
// DIERR_NOTACQUIRED. The window, flags and data format are kept.
void InputDevice::OnReset() {
  m_acquired = false;
  m_lost = false;
  ClearMotion();
  ClearTaps();
}

testing::InputDeviceInfo InputDevice::Info() const {
  testing::InputDeviceInfo info;
  info.keyboard = m_keyboard;
  info.cooperativeWindow = m_window;
  info.cooperativeFlags = m_flags;
  info.dataSize = m_dataSize;
  info.acquired = m_acquired;
  info.inputLost = m_lost;
  info.references = RefCount();
  return info;
}

} // namespace platform::dinput

namespace platform::testing {

std::vector<InputDeviceInfo> InputDevices() {
  std::vector<InputDeviceInfo> infos;
  for (const dinput::InputDevice *device : dinput::InputDevice::All())
    infos.push_back(device->Info());
  return infos;
}

} // namespace platform::testing
