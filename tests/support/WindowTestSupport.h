// WindowTestSupport.h: a fixture that runs window and input tests on the
// headless window system or, in executables built with GV_X11_TESTS, on the
// Xvfb server of the CTest fixture, with a "person" that acts through the
// testing API or through XTest on a second X connection.
#ifndef GV_TESTS_SUPPORT_WINDOWTESTSUPPORT_H
#define GV_TESTS_SUPPORT_WINDOWTESTSUPPORT_H

#include <dinput.h>
#include <windows.h>

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

struct _XDisplay;

namespace wintest {

// A key as both window systems name it.
struct TestKey {
  unsigned dik;
  unsigned long keysym;
  const char *name;
};

// Acts on the layer's windows as a person at the keyboard and mouse would.
class Person {
public:
  virtual ~Person() = default;
  virtual void Key(const TestKey &key, bool down) = 0;
  // Puts the pointer in the middle of the window's client area.
  virtual void PointInto(HWND window) = 0;
  virtual void MovePointer(int dx, int dy) = 0;
  // Puts the pointer at a screen position.
  virtual void PlacePointer(int x, int y) = 0;
  // `xButton` is the X button number, `index` the DIMOUSESTATE2 index.
  virtual void Button(unsigned xButton, unsigned index, bool down) = 0;
  // Positive notches turn the wheel away from the user.
  virtual void Wheel(int notches) = 0;
  // Another application takes the keyboard focus.
  virtual void TakeFocus() = 0;
  virtual void GiveFocus(HWND window) = 0;
  virtual void Resize(HWND window, int width, int height) = 0;
  virtual void Close(HWND window) = 0;
};

// One message seen by the recording window procedure.
struct Seen {
  HWND window;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  bool rectValid; // GetWindowRect succeeded inside the procedure
};

// The recording procedure logs every message, calls the hook, and answers
// with the scripted result for the message or with DefWindowProcA.
struct ProcedureScript {
  std::vector<Seen> log;
  std::map<UINT, LRESULT> results;
  std::function<void(HWND, UINT, WPARAM, LPARAM)> hook;
};
ProcedureScript &Script();
LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam);
// The messages of `window` in the log, in order.
std::vector<UINT> MessagesOf(HWND window);

// The style codes of the engine's windows.
constexpr DWORD kStylePopup = 0x90000000;    // WS_POPUP | WS_VISIBLE
constexpr DWORD kStyleChild = 0x50000000;    // WS_CHILD | WS_VISIBLE
constexpr DWORD kStyleCaption = 0x10C00000;  // WS_VISIBLE | WS_CAPTION
constexpr DWORD kStyleSysMenu = 0x10CA0000;  // + WS_SYSMENU | WS_MINIMIZEBOX
constexpr DWORD kSizeResizable = 0x00050000; // WS_THICKFRAME | WS_MAXIMIZEBOX
constexpr DWORD kSizeMaximized = 0x01050000; // + WS_MAXIMIZE

// Whether WindowTest runs on the Xvfb server: false unless the executable
// is built with GV_X11_TESTS, whose sources set it through this header
// before the tests run. The fixture library itself is built once for both.
bool &RunsOnX11();
// The display of the Xvfb server that the CTest fixture started (":N"), or
// "" outside it.
std::string XvfbDisplay();
#ifdef GV_X11_TESTS
inline const bool g_runsOnX11 = (RunsOnX11() = true);
#endif

class WindowTest : public ::testing::Test {
protected:
  void SetUp() override;
  void TearDown() override;

  // RunsOnX11().
  static bool X11();
  Person &person() { return *m_person; }
  // The second X connection (null when headless).
  _XDisplay *Observer() const;

  // Registers "TestClass" with the recording procedure.
  void RegisterTestClass(const char *name = "TestClass");
  // Creates a window of "TestClass" whose client area is `width` x
  // `height` with its outer corner at (x, y).
  HWND MakeWindow(DWORD style, int x, int y, int width, int height,
                  HWND parent = nullptr, const char *title = "Test");
  platform::testing::WindowInfo Info(HWND window);

  // The 8-bit red, green and blue of the `width` x `height` pixels of the
  // window's client area from (x, y), row by row, as the X server shows
  // them: read on the observer connection once the layer's connection is
  // synced. Empty, with a failure, when they cannot be read.
  std::vector<std::array<unsigned, 3>> Shown(HWND window, int x, int y,
                                             int width, int height);

  // Runs frames until `done` holds: each frame reads pending events,
  // dispatches at most one posted message of `window` (when given) and
  // evaluates `done`. Waits on the X connection, bounded by `limit`.
  bool RunUntil(const std::function<bool()> &done, HWND window = nullptr,
                std::chrono::milliseconds limit = std::chrono::seconds(5));

private:
  std::unique_ptr<Person> m_person;
};

// DirectInput set up as the engine's input manager does it.
struct Input {
  IDirectInput8A *directInput = nullptr;
  IDirectInputDevice8A *keyboard = nullptr;
  IDirectInputDevice8A *mouse = nullptr;

  // The steps of the input manager's initialisation, with its releases on
  // failure. Returns the code of the first failing step, or DI_OK.
  HRESULT Initialize(HWND window);
  // Releases what is left, each reference until none remains.
  void Release();
};

} // namespace wintest

#endif
