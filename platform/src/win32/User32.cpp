// User32.cpp: the USER32 calls of the engine over the layer's window
// system. Every call can be made to fail through the testing API; it then
// returns its failure value (0, FALSE or null).
#include <windows.h>

#include "platform/src/common/FailureInjection.h"
#include "platform/src/win32/FrameMetrics.h"
#include "platform/src/win32/WindowSystem.h"

using platform::win32::WindowSystem;

namespace {

using platform::detail::Fails;

// Handles of the system icons and cursors; the values are our own.
constexpr ULONG_PTR kIconHandleBase = 0x30000;
// Resource ids fit in 16 bits, so icon handles stay within 0x30000 to 0x3FFFF and cursor handles
// within 0x40000 to 0x4FFFF, and the two cannot collide.
constexpr ULONG_PTR kCursorHandleBase = 0x40000;

} // namespace

// Only a null name, which means the executable itself, is answered; a named module gives null.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName) {
  if (Fails("GetModuleHandleA") || lpModuleName)
    return nullptr;
  return platform::win32::ExecutableInstance();
}

ATOM WINAPI RegisterClassExA(const WNDCLASSEXA *lpWndClass) {
  if (Fails("RegisterClassExA") || !lpWndClass)
    return 0;
  return WindowSystem::Get().RegisterClass(*lpWndClass);
}

BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  if (Fails("UnregisterClassA"))
    return FALSE;
  return WindowSystem::Get().UnregisterClass(lpClassName, hInstance);
}

// Knows one icon, the system's IDI_WINLOGO, which is asked for with a null instance. The name is
// compared as a pointer because it is an id and not a string, so it must not be read.
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName) {
  if (Fails("LoadIconA") || hInstance || lpIconName != IDI_WINLOGO)
    return nullptr;
  return reinterpret_cast<HICON>(kIconHandleBase +
                                 reinterpret_cast<ULONG_PTR>(lpIconName));
}

HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName) {
  if (Fails("LoadCursorA") || hInstance || lpCursorName != IDC_ARROW)
    return nullptr;
  return reinterpret_cast<HCURSOR>(kCursorHandleBase +
                                   reinterpret_cast<ULONG_PTR>(lpCursorName));
}

// Grows a client rectangle to the outer one, the reverse of ClientRectOf. For WS_OVERLAPPEDWINDOW
// without a menu, {0, 0, 640, 480} becomes {-8, -31, 648, 488}. The extended style has no effect
// on the frame.
BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu,
                               DWORD) {
  if (Fails("AdjustWindowRectEx") || !lpRect)
    return FALSE;
  const platform::win32::FrameInsets insets =
      platform::win32::FrameInsetsOf(dwStyle, bMenu != FALSE);
  lpRect->left -= insets.left;
  lpRect->top -= insets.top;
  lpRect->right += insets.right;
  lpRect->bottom += insets.bottom;
  return TRUE;
}

HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName,
                            LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam) {
  if (Fails("CreateWindowExA"))
    return nullptr;
  return WindowSystem::Get().CreateWindow(
      dwExStyle, lpClassName, lpWindowName, dwStyle, X, Y, nWidth, nHeight,
      hWndParent, hMenu, hInstance, lpParam);
}

BOOL WINAPI DestroyWindow(HWND hWnd) {
  if (Fails("DestroyWindow"))
    return FALSE;
  return WindowSystem::Get().DestroyWindow(hWnd);
}

// Supplies the answers window creation depends on: TRUE for WM_NCCREATE, and 0 for WM_CREATE,
// where only -1 means failure.
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM, LPARAM) {
  if (Fails("DefWindowProcA"))
    return 0;
  switch (Msg) {
  // A 0 here would make CreateWindowExA give up the window. A forced failure of this function
  // therefore also fails creation when the window's procedure passes WM_NCCREATE on.
  case WM_NCCREATE:
    return TRUE;
  // Closing destroys the window at once, so WM_DESTROY and WM_NCDESTROY reach its procedure before
  // this call returns.
  case WM_CLOSE:
    WindowSystem::Get().DestroyWindow(hWnd);
    return 0;
  default:
    return 0;
  }
}

BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                         UINT wMsgFilterMax, UINT wRemoveMsg) {
  if (Fails("PeekMessageA"))
    return FALSE;
  // This call also drives the window system: pending events are processed first, so window
  // procedures can run inside it even when no message is returned.
  return WindowSystem::Get().PeekMessage(lpMsg, hWnd, wMsgFilterMin,
                                         wMsgFilterMax, wRemoveMsg);
}

// Keyboard input is read through DirectInput, so no character messages are
// made.
BOOL WINAPI TranslateMessage(const MSG *) {
  Fails("TranslateMessage");
  return FALSE;
}

LRESULT WINAPI DispatchMessageA(const MSG *lpMsg) {
  if (Fails("DispatchMessageA"))
    return 0;
  return WindowSystem::Get().DispatchMessage(lpMsg);
}

BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect) {
  int width = 0, height = 0;
  // The size goes to locals first, so the caller's rectangle stays unchanged on failure. Client
  // coordinates start at 0, 0, so right and bottom are the width and height.
  if (Fails("GetClientRect") || !lpRect ||
      !WindowSystem::Get().GetClientSize(hWnd, &width, &height))
    return FALSE;
  *lpRect = RECT{0, 0, width, height};
  return TRUE;
}

BOOL WINAPI GetCursorPos(LPPOINT lpPoint) {
  if (Fails("GetCursorPos") || !lpPoint)
    return FALSE;
  *lpPoint = WindowSystem::Get().CursorPosition();
  return TRUE;
}

BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint) {
  if (Fails("ScreenToClient") || !lpPoint)
    return FALSE;
  return WindowSystem::Get().ScreenToClient(hWnd, lpPoint);
}

BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect) {
  if (Fails("GetWindowRect"))
    return FALSE;
  return WindowSystem::Get().GetWindowRect(hWnd, lpRect);
}
