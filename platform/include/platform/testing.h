// platform/testing.h: hooks that let tests observe and steer the stand-in
// platform layer.
#ifndef GV_PLATFORM_TESTING_H
#define GV_PLATFORM_TESTING_H

#include <wincodec.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::testing {

// One recorded MessageBoxA call.
struct MessageBoxRecord {
  std::string caption;
  std::string text;
};

// The message boxes shown since the last clear, oldest first.
std::vector<MessageBoxRecord> RecordedMessageBoxes();
void ClearMessageBoxes();

// Switches QueryPerformanceCounter to a manual clock that starts at 0 with a
// frequency of 1,000,000,000 until changed.
void UseManualClock();
// Goes back to CLOCK_MONOTONIC.
void UseRealClock();
void SetManualCounter(std::int64_t value);
void AdvanceManualCounter(std::int64_t ticks);
void SetManualFrequency(std::int64_t frequency);

// Failure injection. Makes the next call of kind `kind` fail with `code`,
// after `afterSuccesses` calls of that kind have succeeded. A kind is the
// function's name ("CreateWindowExA", "D3DCompile") or, for a COM method,
// "Interface::Method" ("ID3D11Device::CreateTexture2D"). One failure is
// queued per kind; a second request replaces the first.
void FailNextCall(const std::string &kind, HRESULT code,
                  unsigned afterSuccesses = 0);
void ClearInjectedFailures();
bool HasPendingFailure(const std::string &kind);

// ---- WIC imaging (platform/src/wic) ----
//
// Failure-injection kinds: "CoCreateInstance" (any class) and
// "CoCreateInstance(CLSID_WICImagingFactory1)", "...(CLSID_WICImagingFactory2)"
// for one class; "IWICImagingFactory::CreateBitmapFromMemory",
// "::CreateComponentInfo", "::CreateBitmapScaler", "::CreateFormatConverter",
// "::CreateBitmapFromSource"; "IWICBitmapSource::CopyPixels" (every
// source); "IWICBitmapScaler::Initialize"; "IWICFormatConverter::Initialize";
// "IWICBitmap::Lock"; "IWICFormatConverter::CanConvert", which then answers
// FALSE and returns the given code (S_OK gives a plain "cannot convert").

enum ORV_WIC_OBJECT {
  WO_FACTORY,
  WO_BITMAP,
  WO_BITMAP_LOCK,
  WO_BITMAP_SCALER,
  WO_FORMAT_CONVERTER,
  WO_COMPONENT_INFO,
  WO_COUNT
};

// WIC objects alive now, of one kind or of all kinds.
unsigned LiveWicObjects(ORV_WIC_OBJECT kind);
unsigned LiveWicObjects();

// One successful IWICBitmapScaler::Initialize.
struct SWicScaleRecord {
  UINT sourceWidth;
  UINT sourceHeight;
  UINT width;
  UINT height;
  GUID format;
  WICBitmapInterpolationMode mode;
};

// The scaler initialisations since the last clear, oldest first.
std::vector<SWicScaleRecord> RecordedWicScales();
void ClearWicScales();

// ---- end of WIC imaging ----

// ---------------------------------------------------------------------------
// Windows, messages and input.
//
// Everything runs on the thread that pumps messages. Queued events take
// effect at the next PeekMessageA, IDirectInputDevice8A::Acquire or
// IDirectInputDevice8A::GetDeviceState, as events of the window system do.

enum class WindowSystem {
  Automatic, // X11 when DISPLAY names a reachable display, else headless
  Headless,
  X11,
};

// Resets the window system (see ResetWindowSystem) and switches to
// `system`, closing or opening the X display as needed. Returns false, and
// runs headless, when X11 was asked for and no display could be opened.
bool SelectWindowSystem(WindowSystem system);
// Headless or X11; makes the automatic choice if none was made yet.
WindowSystem ActiveWindowSystem();
// Destroys every window without sending messages, unregisters every class,
// drops posted messages, queued events and the key and button state,
// unacquires every input device and drops the DPI and headless screen
// settings. Returns the number of windows destroyed.
std::size_t ResetWindowSystem();

// Input as a person gives it. `dik` is a DirectInput key code; `button` a
// DIMOUSESTATE2 button index (0 to 7); one wheel notch is 120 units.
void QueueKey(unsigned dik, bool down);
void QueuePointerMotion(int dx, int dy);
void QueueButton(unsigned button, bool down);
void QueueWheel(int notches);
// `window` (a top-level window) becomes the foreground window; null gives
// the focus to another application.
void QueueFocus(HWND window);
// The close box: posts WM_CLOSE.
void QueueClose(HWND window);
// The frame dragged to a new client size: WM_SIZE, sent during the drain.
void QueueResize(HWND window, int clientWidth, int clientHeight);
// Posts a message; a null window posts a thread message. False for a dead
// window.
bool PostWindowMessage(HWND window, UINT message, WPARAM wParam,
                       LPARAM lParam);

struct WindowClassInfo {
  std::string name;
  HINSTANCE instance = nullptr;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC procedure = nullptr;
  HICON icon = nullptr;
  HICON iconSmall = nullptr;
  HCURSOR cursor = nullptr;
  unsigned liveWindows = 0;
};
std::vector<WindowClassInfo> WindowClasses();

struct WindowInfo {
  HWND handle = nullptr;
  std::string className;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT windowRect{}; // screen coordinates
  RECT clientRect{}; // screen coordinates
  HWND parent = nullptr;
  bool visible = false;
  bool foreground = false;
  unsigned long xWindow = 0; // the client area's X window, 0 when headless
};
// Live windows in creation order.
std::vector<WindowInfo> Windows();
// False for a dead or unknown handle.
bool FindWindowInfo(HWND window, WindowInfo *info);
HWND ForegroundWindow();

struct PostedMessage {
  HWND window = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
};
// Posted messages not yet removed, oldest first.
std::vector<PostedMessage> PendingMessages();

struct InputDeviceInfo {
  bool keyboard = false; // else the mouse
  HWND cooperativeWindow = nullptr;
  DWORD cooperativeFlags = 0;
  DWORD dataSize = 0; // 0 until a data format is set
  bool acquired = false;
  bool inputLost = false;
  ULONG references = 0;
};
// Live input devices in creation order.
std::vector<InputDeviceInfo> InputDevices();

// Overrides the DPI that GetDeviceCaps reports; 0 returns to the window
// system's value (96, or Xft.dpi of the X server).
void SetDotsPerInch(int dpi);
// The screen of the headless window system (1920 x 1080 until set).
void SetHeadlessScreenSize(int width, int height);
// X protocol errors recorded since the display was opened.
unsigned long XErrorCount();

// Shader compiler. Makes the worker process of the next D3DCompile crash
// before it compiles, as a crash inside glslang would.
void CrashNextShaderCompilation();

} // namespace platform::testing

#endif
