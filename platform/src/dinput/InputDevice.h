// InputDevice.h: the DirectInput keyboard and mouse devices, fed by the
// window system's events.
#ifndef GV_PLATFORM_SRC_DINPUT_INPUTDEVICE_H
#define GV_PLATFORM_SRC_DINPUT_INPUTDEVICE_H

#include <dinput.h>

#include "platform/src/com/ComObject.h"
#include "platform/src/win32/WindowSystem.h"
#include "platform/testing.h"

#include <array>
#include <cstdint>
#include <vector>

namespace platform::dinput {

// A device reads the current key or button state when asked; the mouse adds
// up pointer and wheel motion while it is acquired. A foreground device
// loses its acquisition when its window stops being the foreground window:
// the next read reports DIERR_INPUTLOST, later ones DIERR_NOTACQUIRED.
// The keyboard reads a key that went down since its last read as down,
// even when it is up again, so that a tap shorter than the time between
// two reads counts as one press.
class InputDevice final : public com::ComObject<IDirectInputDevice8A>,
                          public win32::InputObserver {
public:
  explicit InputDevice(bool keyboard);
  ~InputDevice() override;

  HRESULT STDMETHODCALLTYPE Acquire() override;
  HRESULT STDMETHODCALLTYPE GetDeviceState(DWORD cbData,
                                           LPVOID lpvData) override;
  HRESULT STDMETHODCALLTYPE SetDataFormat(LPCDIDATAFORMAT lpdf) override;
  HRESULT STDMETHODCALLTYPE SetCooperativeLevel(HWND hwnd,
                                                DWORD dwFlags) override;

  void OnKeyWentDown(unsigned dik) override;
  void OnPointerMotion(int dx, int dy) override;
  void OnWheel(int delta) override;
  void OnForegroundChanged(HWND foreground) override;
  void OnReset() override;

  testing::InputDeviceInfo Info() const;
  // Live devices in creation order.
  static std::vector<InputDevice *> &All();

private:
  DWORD FormatSize() const;
  void ClearMotion();
  void ClearTaps();

  bool m_keyboard;
  HWND m_window = nullptr;
  DWORD m_flags = 0; // 0 until set: background, non-exclusive
  DWORD m_dataSize = 0;
  bool m_acquired = false;
  bool m_lost = false;
  std::int64_t m_dx = 0;
  std::int64_t m_dy = 0;
  std::int64_t m_dz = 0;
  // Keyboard: the keys that went down while acquired since the last read.
  std::array<bool, 256> m_wentDown{};
};

} // namespace platform::dinput

#endif
