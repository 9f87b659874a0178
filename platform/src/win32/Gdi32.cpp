// Gdi32.cpp: device contexts of windows, which answer only the DPI.
#include <windows.h>

#include "platform/src/common/FailureInjection.h"
#include "platform/src/win32/WindowSystem.h"

using platform::win32::WindowSystem;

namespace {

using platform::detail::Fails;

} // namespace

// Each window has one device context of its own; null gives the screen's.
HDC WINAPI GetDC(HWND hWnd) {
  if (Fails("GetDC"))
    return nullptr;
  return WindowSystem::Get().GetDC(hWnd);
}

// LOGPIXELSX and LOGPIXELSY; 0 for other indices and unknown contexts.
int WINAPI GetDeviceCaps(HDC hdc, int index) {
  if (Fails("GetDeviceCaps"))
    return 0;
  return WindowSystem::Get().GetDeviceCaps(hdc, index);
}

int WINAPI ReleaseDC(HWND hWnd, HDC hDC) {
  if (Fails("ReleaseDC"))
    return 0;
  return WindowSystem::Get().ReleaseDC(hWnd, hDC);
}
