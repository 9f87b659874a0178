// WindowAccess.cpp: window facts for the graphics side of the layer.
#include "platform/src/win32/WindowAccess.h"

#include "platform/src/win32/WindowSystem.h"

namespace platform::win32 {

// Forwards the graphics side's questions about windows, and its requests to pump events or
// register resource owners, to the one WindowSystem; nothing is stored here.
bool IsLiveWindow(HWND window) { return WindowSystem::Get().IsLive(window); }

bool GetClientSize(HWND window, int *width, int *height) {
  return WindowSystem::Get().GetClientSize(window, width, height);
}

void GetScreenSize(int *width, int *height) {
  WindowSystem::Get().GetScreenSize(width, height);
}

bool GetXWindowTarget(HWND window, XWindowTarget *target) {
  if (!target)
    return false;
  // GetNative writes only after its checks pass, so a false result leaves the target as it was.
  return WindowSystem::Get().GetNative(window, &target->display,
                                       &target->window);
}

void PumpWindowSystemEvents() { WindowSystem::Get().Drain(); }

void AddNativeResourceOwner(NativeResourceOwner *owner) {
  WindowSystem::Get().AddResourceOwner(owner);
}

} // namespace platform::win32
