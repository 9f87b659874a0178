// windows.h: the Win32 base types and the calls of the Windows API that the
// engine makes, for the Linux stand-in platform layer.
#ifndef GV_PLATFORM_WINDOWS_H
#define GV_PLATFORM_WINDOWS_H

#include <cstddef>
#include <cstdint>

#include <winerror.h>

#define WINAPI
#define CALLBACK
#define APIENTRY

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::uint32_t UINT;
typedef std::int32_t INT;
typedef std::int32_t BOOL;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef char CHAR;
typedef float FLOAT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t INT_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef std::intptr_t LONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef ULONG_PTR DWORD_PTR;
typedef void *LPVOID;
typedef const void *LPCVOID;
typedef void *PVOID;
typedef void *HANDLE;
typedef const char *LPCSTR;
typedef char *LPSTR;
typedef const wchar_t *LPCWSTR;
typedef wchar_t *LPWSTR;
typedef wchar_t WCHAR;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;

struct HWND__;
typedef HWND__ *HWND;

#define TRUE 1
#define FALSE 0

static_assert(sizeof(BYTE) == 1 && sizeof(WORD) == 2, "Windows sizes");
static_assert(sizeof(DWORD) == 4 && sizeof(LONG) == 4 && sizeof(ULONG) == 4,
              "DWORD, LONG and ULONG are 32-bit");
static_assert(sizeof(UINT) == 4 && sizeof(INT) == 4 && sizeof(BOOL) == 4,
              "UINT, INT and BOOL are 32-bit");
static_assert(sizeof(WPARAM) == sizeof(void *) &&
                  sizeof(LPARAM) == sizeof(void *) &&
                  sizeof(LRESULT) == sizeof(void *),
              "WPARAM, LPARAM and LRESULT are pointer-sized");

union LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  } u;
  LONGLONG QuadPart;
};
static_assert(sizeof(LARGE_INTEGER) == 8, "LARGE_INTEGER is 64-bit");

// Message boxes: the stand-in writes caption and text to standard error,
// records the call for tests and returns at once.
#define MB_OK 0x00000000L
#define MB_ICONERROR 0x00000010L
#define MB_ICONWARNING 0x00000030L
#define IDOK 1

int WINAPI MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType);

// High-resolution counter: CLOCK_MONOTONIC in nanoseconds.
BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount);
BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency);

// ---------------------------------------------------------------------------
// USER32 and GDI32: window classes, windows, the message pump and device
// capabilities. Windows show on X11 when a display is reachable and live in
// a headless window system otherwise; both behave the same.

struct HINSTANCE__;
typedef HINSTANCE__ *HINSTANCE;
typedef HINSTANCE HMODULE;
struct HICON__;
typedef HICON__ *HICON;
typedef HICON HCURSOR;
struct HBRUSH__;
typedef HBRUSH__ *HBRUSH;
struct HMENU__;
typedef HMENU__ *HMENU;
struct HDC__;
typedef HDC__ *HDC;
typedef WORD ATOM;

typedef LRESULT(CALLBACK *WNDPROC)(HWND, UINT, WPARAM, LPARAM);

struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
typedef RECT *LPRECT;
typedef const RECT *LPCRECT;

struct POINT {
  LONG x;
  LONG y;
};
typedef POINT *LPPOINT;

struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
  DWORD lPrivate;
};
typedef MSG *LPMSG;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
typedef MINMAXINFO *LPMINMAXINFO;

struct CREATESTRUCTA {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCSTR lpszName;
  LPCSTR lpszClass;
  DWORD dwExStyle;
};
typedef CREATESTRUCTA *LPCREATESTRUCTA;

struct WNDCLASSEXA {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCSTR lpszMenuName;
  LPCSTR lpszClassName;
  HICON hIconSm;
};

static_assert(sizeof(RECT) == 16 && sizeof(POINT) == 8, "RECT and POINT");
static_assert(sizeof(MSG) == 48, "MSG is 48 bytes on 64-bit Windows");
static_assert(sizeof(MINMAXINFO) == 40, "MINMAXINFO is 40 bytes");
static_assert(sizeof(WNDCLASSEXA) == 80, "WNDCLASSEXA is 80 bytes");

#define LOWORD(l) (static_cast<WORD>(static_cast<DWORD_PTR>(l) & 0xFFFF))
#define HIWORD(l)                                                              \
  (static_cast<WORD>((static_cast<DWORD_PTR>(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi)                                                       \
  (static_cast<LONG>(static_cast<DWORD>(static_cast<WORD>(lo)) |               \
                     (static_cast<DWORD>(static_cast<WORD>(hi)) << 16)))
#define MAKELPARAM(lo, hi) static_cast<LPARAM>(MAKELONG(lo, hi))
#define IS_INTRESOURCE(p) ((reinterpret_cast<ULONG_PTR>(p) >> 16) == 0)
#define MAKEINTRESOURCEA(i)                                                    \
  reinterpret_cast<LPSTR>(static_cast<ULONG_PTR>(static_cast<WORD>(i)))

// Class styles.
#define CS_VREDRAW 0x0001
#define CS_HREDRAW 0x0002
#define CS_OWNDC 0x0020

// Window styles.
#define WS_POPUP 0x80000000L
#define WS_CHILD 0x40000000L
#define WS_VISIBLE 0x10000000L
#define WS_MAXIMIZE 0x01000000L
#define WS_CAPTION 0x00C00000L
#define WS_BORDER 0x00800000L
#define WS_DLGFRAME 0x00400000L
#define WS_SYSMENU 0x00080000L
#define WS_THICKFRAME 0x00040000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L

// System icons and cursors.
#define IDI_WINLOGO MAKEINTRESOURCEA(32517)
#define IDC_ARROW MAKEINTRESOURCEA(32512)

// Messages.
#define WM_NULL 0x0000
#define WM_CREATE 0x0001
#define WM_DESTROY 0x0002
#define WM_MOVE 0x0003
#define WM_SIZE 0x0005
#define WM_CLOSE 0x0010
#define WM_GETMINMAXINFO 0x0024
#define WM_NCCREATE 0x0081
#define WM_NCDESTROY 0x0082
#define WM_USER 0x0400

// WM_SIZE kinds.
#define SIZE_RESTORED 0
#define SIZE_MAXIMIZED 2

// PeekMessageA options.
#define PM_NOREMOVE 0x0000
#define PM_REMOVE 0x0001

// GetDeviceCaps indices.
#define LOGPIXELSX 88
#define LOGPIXELSY 90

// The executable's instance for a null name; null for any other module.
HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);

// Class names compare case-insensitively and are keyed with the instance.
// Returns 0 for a duplicate, a null pointer or a cbSize other than 80.
ATOM WINAPI RegisterClassExA(const WNDCLASSEXA *lpWndClass);
// Fails while windows of the class live.
BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance);
// System icons and cursors only (null instance); null otherwise.
HICON WINAPI LoadIconA(HINSTANCE hInstance, LPCSTR lpIconName);
HCURSOR WINAPI LoadCursorA(HINSTANCE hInstance, LPCSTR lpCursorName);
// Grows a client rectangle to the window rectangle of `dwStyle` (fixed
// metrics of 96 DPI); extended styles add nothing.
BOOL WINAPI AdjustWindowRectEx(LPRECT lpRect, DWORD dwStyle, BOOL bMenu,
                               DWORD dwExStyle);

// Sends WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE and WM_MOVE
// before it returns; the handle is valid during all of them. Handles are
// never reused.
HWND WINAPI CreateWindowExA(DWORD dwExStyle, LPCSTR lpClassName,
                            LPCSTR lpWindowName, DWORD dwStyle, int X, int Y,
                            int nWidth, int nHeight, HWND hWndParent,
                            HMENU hMenu, HINSTANCE hInstance, LPVOID lpParam);
// Sends WM_DESTROY and WM_NCDESTROY (children first) before it returns.
BOOL WINAPI DestroyWindow(HWND hWnd);
// WM_CLOSE destroys the window, WM_NCCREATE answers TRUE, everything else 0.
LRESULT WINAPI DefWindowProcA(HWND hWnd, UINT Msg, WPARAM wParam,
                              LPARAM lParam);
// Reads pending window-system events, then takes the oldest matching posted
// message. Never blocks.
BOOL WINAPI PeekMessageA(LPMSG lpMsg, HWND hWnd, UINT wMsgFilterMin,
                         UINT wMsgFilterMax, UINT wRemoveMsg);
BOOL WINAPI TranslateMessage(const MSG *lpMsg);
LRESULT WINAPI DispatchMessageA(const MSG *lpMsg);
// The outer rectangle in screen coordinates.
BOOL WINAPI GetWindowRect(HWND hWnd, LPRECT lpRect);
// The client area: left and top 0, right and bottom its width and height.
// FALSE for a dead window.
BOOL WINAPI GetClientRect(HWND hWnd, LPRECT lpRect);
// The pointer's position on the screen. Headless it is where the testing
// API put it and queued motion moved it.
BOOL WINAPI GetCursorPos(LPPOINT lpPoint);
// Turns a screen point into the client coordinates of the window (points
// left of or above the client area are negative). FALSE, leaving the point
// alone, for a dead window.
BOOL WINAPI ScreenToClient(HWND hWnd, LPPOINT lpPoint);

// Wake masks of MsgWaitForMultipleObjects.
#define QS_KEY 0x0001
#define QS_MOUSEMOVE 0x0002
#define QS_MOUSEBUTTON 0x0004
#define QS_POSTMESSAGE 0x0008
#define QS_TIMER 0x0010
#define QS_PAINT 0x0020
#define QS_SENDMESSAGE 0x0040
#define QS_HOTKEY 0x0080
#define QS_RAWINPUT 0x0400
#define QS_MOUSE (QS_MOUSEMOVE | QS_MOUSEBUTTON)
#define QS_INPUT (QS_MOUSE | QS_KEY | QS_RAWINPUT)
#define QS_ALLINPUT                                                            \
  (QS_INPUT | QS_POSTMESSAGE | QS_TIMER | QS_PAINT | QS_HOTKEY | QS_SENDMESSAGE)

#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

// Waits until a message is posted to the thread's queue or input arrives
// (answering WAIT_OBJECT_0 + nCount), or until dwMilliseconds pass
// (WAIT_TIMEOUT). Handles cannot be waited for: nCount must be 0. While
// the testing API's manual clock runs, the wait advances that clock by
// dwMilliseconds at once instead of sleeping.
DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE *pHandles,
                                       BOOL fWaitAll, DWORD dwMilliseconds,
                                       DWORD dwWakeMask);

HDC WINAPI GetDC(HWND hWnd);
int WINAPI GetDeviceCaps(HDC hdc, int index);
int WINAPI ReleaseDC(HWND hWnd, HDC hDC);

#endif
