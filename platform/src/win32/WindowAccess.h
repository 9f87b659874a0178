// WindowAccess.h: what the graphics side of the layer needs to know about a
// window: whether it lives, its client size and, on X11, where to draw.
#ifndef GV_PLATFORM_SRC_WIN32_WINDOWACCESS_H
#define GV_PLATFORM_SRC_WIN32_WINDOWACCESS_H

#include <windows.h>

struct _XDisplay; // Xlib's Display

namespace platform::win32 {

// True while `window` names a window that has not been destroyed.
bool IsLiveWindow(HWND window);

// The size of the client area of a live window; false for a dead handle.
bool GetClientSize(HWND window, int *width, int *height);

// The size of the screen: the X screen, or the headless screen.
void GetScreenSize(int *width, int *height);

// The X window of a window's client area and the layer's display
// connection. False when the window is dead or the layer runs headless.
// The connection belongs to the layer: do not close it, and do not read
// its events.
struct XWindowTarget {
  _XDisplay *display = nullptr;
  unsigned long window = 0;
};
bool GetXWindowTarget(HWND window, XWindowTarget *target);

// Reads pending window-system events (as PeekMessageA does first).
void PumpWindowSystemEvents();

// Something that holds X resources for windows or for the display (the
// present's images, for instance). Told on the main thread, while the
// display is still open: before the X window of `window` is destroyed, and
// before the display closes (the window system resets, switches or shuts
// down). Owners register once and live as long as the process.
class NativeResourceOwner {
public:
  virtual void ReleaseWindow(HWND window) = 0;
  virtual void ReleaseDisplay(_XDisplay *display) = 0;

protected:
  ~NativeResourceOwner() = default;
};
void AddNativeResourceOwner(NativeResourceOwner *owner);

} // namespace platform::win32

#endif
