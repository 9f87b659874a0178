// Backend.h: the native side of the window system (X11 or headless) and the
// event sink through which it reports what a person does.
#ifndef GV_PLATFORM_SRC_WIN32_BACKEND_H
#define GV_PLATFORM_SRC_WIN32_BACKEND_H

#include <windows.h>

#include <array>
#include <memory>
#include <string>

struct _XDisplay;

namespace platform::win32 {

// Receives window-system events; implemented by the window system, which
// turns them into messages and input state. Coordinates of a window are in
// its parent's client area, or on the screen for a top-level window.
class EventSink {
public:
  // The window whose client area is `native`, or null.
  virtual HWND WindowFromNative(unsigned long native) = 0;

  virtual void OnKey(unsigned dik, bool down) = 0;
  // Replaces the whole key state (after the focus came back).
  virtual void OnKeyboardState(const std::array<bool, 256> &down) = 0;
  // Pointer motion since the last known position.
  virtual void OnPointerMotion(int dx, int dy) = 0;
  // The pointer's screen position, learnt without motion.
  virtual void OnPointerPosition(int x, int y) = 0;
  // `button` is a DIMOUSESTATE2 index.
  virtual void OnButton(unsigned button, bool down) = 0;
  virtual void OnWheel(int notches) = 0;
  // `window` or one of its descendants got or lost the keyboard focus.
  virtual void OnFocusGained(HWND window) = 0;
  virtual void OnFocusLost(HWND window) = 0;
  virtual void OnCloseRequest(HWND window) = 0;
  // The native window of `window` was destroyed by someone else (another
  // client of the display); nothing of it is left to destroy.
  virtual void OnNativeDestroyed(HWND window) = 0;
  // The connection to the display was lost (the server ended or closed
  // it): every native window is gone and no further call reaches it.
  // `display` names the display.
  virtual void OnDisplayLost(const std::string &display) = 0;
  // The native client area already has the new size or position.
  virtual void OnClientResized(HWND window, int width, int height) = 0;
  virtual void OnClientMoved(HWND window, int x, int y) = 0;

protected:
  ~EventSink() = default;
};

// A window system that shows windows and reads events. Native windows are
// the client areas of the layer's windows.
class Backend {
public:
  virtual ~Backend() = default;

  virtual bool IsX11() const = 0;
  // Creates the native window of a client area. `parent` is the native
  // window of the parent (0 for a top-level window); `client` is in the
  // parent's client coordinates. Sets *native (0 when headless).
  virtual bool CreateNative(unsigned long parent, const RECT &client,
                            const std::string &title, bool resizable,
                            unsigned long *native) = 0;
  // Shows a native window. A top-level window then takes the keyboard
  // focus; returns whether it did.
  virtual bool ShowNative(unsigned long native, bool topLevel) = 0;
  virtual void DestroyNative(unsigned long native) = 0;
  // Moves and resizes a native window to `client`.
  virtual void PlaceNative(unsigned long native, const RECT &client) = 0;
  // Reports pending events; never blocks and makes no round trip.
  virtual void Poll(EventSink &sink) = 0;
  virtual int ScreenWidth() const = 0;
  virtual int ScreenHeight() const = 0;
  // The pointer's position on the screen; false when the window system
  // cannot tell (headless: always).
  virtual bool QueryPointer(int * /*x*/, int * /*y*/) { return false; }
  // A screen point in the coordinates of a native window; false when the
  // window system cannot tell.
  virtual bool ScreenToNative(unsigned long /*native*/, int /*x*/, int /*y*/,
                              int * /*nativeX*/, int * /*nativeY*/) {
    return false;
  }
  // Headless only: the size of the screen.
  virtual void SetScreenSize(int /*width*/, int /*height*/) {}
  virtual int DotsPerInch() const = 0;
  virtual _XDisplay *Display() const { return nullptr; }
};

std::unique_ptr<Backend> CreateHeadlessBackend(int width, int height);
// Null when the display cannot be opened (`name` null: DISPLAY).
// Xlib's and libxcb's own messages are kept off standard error.
std::unique_ptr<Backend> OpenX11Backend(const char *name);
// The words of the server that refused the last display opened, on one
// line ("Authorization required, ..."); "" when it opened or no server
// answered.
std::string X11Refusal();
// X protocol errors recorded by the layer's error handler.
unsigned long X11ErrorCount();

} // namespace platform::win32

#endif
