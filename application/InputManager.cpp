// InputManager.cpp: DirectInput set-up, polling, source values and release.
#include "application/InputManager.h"

#include "foundation/Logger.h"

#include <cstring>
#include <string>

// Turns DirectInput keyboard and mouse states into one number per input source: 1 or 0 for keys
// and buttons, a scaled amount that is never negative for mouse axes. Initialize has to succeed
// before Update does anything; Update then moves the current states into the previous ones and
// reads new ones. GetValue and GetPreviousValue run those two sets of states through the same
// ReadValue, so a caller can compare two frames to detect a press or a release. The owner ends the
// use with Release.
SInputSource MakeKeyboardSource(std::uint32_t keyCode) {
  SInputSource source;
  source.Index = keyCode;
  return source;
}

// ReadValue looks at the direction for axes alone; for a button it is ignored.
SInputSource MakeMouseSource(std::int32_t subKind, std::uint32_t index,
                             std::int32_t direction) {
  SInputSource source;
  source.Kind = 1;
  source.SubKind = subKind;
  source.Index = index;
  source.Direction = direction;
  return source;
}

CInputManager::CInputManager() = default;

// Frees nothing: the members are raw COM pointers, so Release has to run before the object goes.
CInputManager::~CInputManager() = default;

namespace {

// Nulling the pointer makes a later Release of the manager skip this object instead of releasing
// it twice.
template <class T> void ReleaseOnce(T *&object) {
  if (object) {
    object->Release();
    object = nullptr;
  }
}

} // namespace

bool CInputManager::Initialize(HWND window) {
  CLogger &logger = GetLogger();
  if (FAILED(DirectInput8Create(
          GetModuleHandleA(nullptr), 0x0800, IID_IDirectInput8A,
          reinterpret_cast<void **>(&m_pDirectInput), nullptr))) {
    m_pDirectInput = nullptr;
    logger.LogError(
        "Failed to create a DirectInput object. Probably DirectInput 8.1 or "
        "higher is not installed correctly.\nPlease obtain DirectX 8.1 or "
        "higher from Microsoft, install it and try again.");
    return false;
  }
  // Foreground access is lost when another window comes to the front, and reads then fail; Update
  // answers that by acquiring again.
  const DWORD level = DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;

  if (FAILED(m_pDirectInput->CreateDevice(GUID_SysKeyboard, &m_pKeyboard,
                                          nullptr))) {
    m_pKeyboard = nullptr;
    ReleaseOnce(m_pDirectInput);
    logger.LogError(
        "Failed to create an input object for the keyboard. Make sure that "
        "the keyboard is plugged correctly, that the driver is installed and "
        "that the application can access it and try again.");
    return false;
  }
  // DirectInput wants the cooperative level and the data format set before the device is acquired,
  // hence the order of these steps.
  if (FAILED(m_pKeyboard->SetCooperativeLevel(window, level))) {
    ReleaseOnce(m_pKeyboard);
    ReleaseOnce(m_pDirectInput);
    logger.LogError(
        "Failed to set the right cooperative level for the keyboard device.");
    return false;
  }
  if (FAILED(m_pKeyboard->SetDataFormat(&c_dfDIKeyboard))) {
    ReleaseOnce(m_pKeyboard);
    ReleaseOnce(m_pDirectInput);
    logger.LogError(
        "Failed to set the right data format for the keyboard device.");
    return false;
  }
  // The result is not checked, since Update acquires again after a failed read.
  m_pKeyboard->Acquire();
  logger.LogMessage("The keyboard has been initialized successfully.");

  if (FAILED(m_pDirectInput->CreateDevice(GUID_SysMouse, &m_pMouse, nullptr))) {
    m_pMouse = nullptr;
    ReleaseOnce(m_pKeyboard);
    ReleaseOnce(m_pDirectInput);
    logger.LogError(
        "Failed to create an input object for the mouse. Make sure that the "
        "mouse is plugged correctly, that the driver is installed and that "
        "the application can access it and try again.");
    return false;
  }
  if (FAILED(m_pMouse->SetCooperativeLevel(window, level))) {
    // The DirectInput object stays set when the mouse's level or format fails; Release gives it
    // up.
    ReleaseOnce(m_pMouse);
    ReleaseOnce(m_pKeyboard);
    logger.LogError(
        "Failed to set the right cooperative level for the mouse device.");
    return false;
  }
  if (FAILED(m_pMouse->SetDataFormat(&c_dfDIMouse2))) {
    ReleaseOnce(m_pMouse);
    ReleaseOnce(m_pKeyboard);
    logger.LogError(
        "Failed to set the right data format for the mouse device.");
    return false;
  }
  m_pMouse->Acquire();
  logger.LogMessage("The mouse has been initialized successfully.");
  return true;
}

void CInputManager::Update() {
  if (!m_pKeyboard || !m_pMouse)
    return;
  // The copy has to come before the read, which overwrites the current state. If the read fails,
  // both frames hold the same keys, so no key seems newly pressed or released.
  std::memcpy(m_aPreviousKeyboard, m_aKeyboard, sizeof(m_aKeyboard));
  if (FAILED(m_pKeyboard->GetDeviceState(sizeof(m_aKeyboard), m_aKeyboard))) {
    m_pKeyboard->Acquire();
  }
  m_previousMouse = m_mouse;
  if (FAILED(m_pMouse->GetDeviceState(sizeof(m_mouse), &m_mouse))) {
    m_pMouse->Acquire();
    // No motion was read: repeating the last delta would invent some.
    m_mouse.lX = m_mouse.lY = m_mouse.lZ = 0;
  }
}

float CInputManager::ReadValue(const SInputSource &source,
                               const std::uint8_t *keyboard,
                               const DIMOUSESTATE2 &mouse) const {
  switch (source.Kind) {
  case 0:
    // The range test comes first, so an index of 256 or more answers 0 without touching the array.
    return source.Index < 256 && keyboard[source.Index] ? 1.0f : 0.0f;
  case 1:
    if (source.SubKind == 0)
      return source.Index < 8 && mouse.rgbButtons[source.Index] ? 1.0f : 0.0f;
    if (source.SubKind == 1 && source.Index < 3) {
      const LONG axes[3] = {mouse.lX, mouse.lY, mouse.lZ};
      // Each direction of an axis is a source of its own, and motion the other way reads 0. With
      // the initial sensitivity of 0.001, lX = -40 gives about 0.04 for direction 1 and 0 for
      // direction 0.
      float delta = static_cast<float>(axes[source.Index]);
      if (source.Direction == 1)
        delta = -delta;
      else if (source.Direction != 0)
        return 0.0f;
      const float value = delta * m_fMouseSensitivity;
      return value > 0.0f ? value : 0.0f;
    }
    return 0.0f;
  default:
    // No game controller is open.
    return 0.0f;
  }
}

float CInputManager::GetValue(const SInputSource &source) const {
  return ReadValue(source, m_aKeyboard, m_mouse);
}

float CInputManager::GetPreviousValue(const SInputSource &source) const {
  return ReadValue(source, m_aPreviousKeyboard, m_previousMouse);
}

namespace {

// One Release; references left to other owners are reported, not taken.
template <class T> void ReleaseReporting(T *&object, const char *what) {
  if (!object)
    return;
  // COM's Release returns the references that remain, so a count other than 0 means another owner
  // still holds the object.
  const ULONG left = object->Release();
  object = nullptr;
  if (left != 0)
    GetLogger().LogWarning(
        std::string("The input manager has detected that there are still "
                    "references to the ") +
        what +
        ", although it is being released now. There may be memory leaks.");
}

} // namespace

// The devices go before the DirectInput object that created them. A second call finds null
// pointers and merely logs the closing message again.
void CInputManager::Release() {
  ReleaseReporting(m_pKeyboard, "keyboard device");
  ReleaseReporting(m_pMouse, "mouse device");
  ReleaseReporting(m_pDirectInput, "DirectInput object");
  GetLogger().LogMessage("The input manager has deinitialized all input "
                         "devices successfully.");
}
