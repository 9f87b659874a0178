// InputManager.h: the keyboard and the mouse read through DirectInput once
// per frame, and the input sources that bindings read.
#ifndef GV_APPLICATION_INPUTMANAGER_H
#define GV_APPLICATION_INPUTMANAGER_H

#include <dinput.h>
#include <windows.h>

#include <cstdint>

// One input: kind 0 keyboard, 1 mouse, 2 game controller; sub-kind 0
// button, 1 axis, 2 point-of-view hat; index the key code, button or axis;
// direction 0 positive, 1 negative.
struct SInputSource {
  std::int32_t Kind = 0;
  std::uint16_t ControllerIndex = 0;
  std::int32_t SubKind = 0;
  std::uint32_t Index = 0;
  std::int32_t Direction = 0;
};

// The keyboard source of a DirectInput key code.
SInputSource MakeKeyboardSource(std::uint32_t keyCode);
// A mouse source: sub-kind 0 button, 1 axis.
SInputSource MakeMouseSource(std::int32_t subKind, std::uint32_t index,
                             std::int32_t direction = 0);

// Reads the keyboard (256 key bytes) and the mouse (DIMOUSESTATE2 with
// relative axes) once per frame and answers each source's value in this
// frame and in the previous one. Opens no game controller. Not copyable.
class CInputManager {
public:
  CInputManager();
  ~CInputManager();
  CInputManager(const CInputManager &) = delete;
  CInputManager &operator=(const CInputManager &) = delete;

  // Creates the DirectInput object and both devices for the window. A
  // failure is logged as an error; what the failed step made is released,
  // and the caller releases the rest with Release.
  bool Initialize(HWND window);
  // The previous frame's states become this frame's, and both devices are
  // read. A failed read acquires the device again: keys and buttons keep
  // their values, the mouse's axis deltas read 0 in that frame.
  void Update();
  float GetValue(const SInputSource &source) const;
  float GetPreviousValue(const SInputSource &source) const;
  // Releases each object once; one that other owners still reference is
  // logged as a warning and left to them. May be called more than once.
  void Release();

  // The factor applied to mouse axis deltas.
  float GetMouseSensitivity() const { return m_fMouseSensitivity; }
  const std::uint8_t *GetKeyboardState() const { return m_aKeyboard; }
  const DIMOUSESTATE2 &GetMouseState() const { return m_mouse; }
  IDirectInputDevice8A *GetKeyboardDevice() const { return m_pKeyboard; }
  IDirectInputDevice8A *GetMouseDevice() const { return m_pMouse; }

private:
  float ReadValue(const SInputSource &source, const std::uint8_t *keyboard,
                  const DIMOUSESTATE2 &mouse) const;

  IDirectInput8A *m_pDirectInput = nullptr;
  IDirectInputDevice8A *m_pKeyboard = nullptr;
  IDirectInputDevice8A *m_pMouse = nullptr;
  float m_fMouseSensitivity = 0.001f;
  std::uint8_t m_aKeyboard[256] = {};
  std::uint8_t m_aPreviousKeyboard[256] = {};
  DIMOUSESTATE2 m_mouse{};
  DIMOUSESTATE2 m_previousMouse{};
};

#endif
