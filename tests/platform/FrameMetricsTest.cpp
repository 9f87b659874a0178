// FrameMetricsTest.cpp: window frames, rectangles and their X windows.
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

using namespace wintest;

namespace {

// Creates windows through the Win32 calls and checks that three views of each agree: the frame
// arithmetic, the rectangles the window layer reports and, where an X server is in use, the X
// window as the Observer() connection sees it. An Insets value gives how far the frame reaches
// beyond the client area on each side. Every test registers its window class before it creates a
// window. Layer requests go through SyncLayer before the observer reads geometry, as the two sides
// would otherwise race.
struct Insets {
  LONG left, top, right, bottom;
};

// Makes the layer's requests visible to other X clients.
void SyncLayer(HWND window) {
  // Without an X target this does nothing, so callers need no X11() check. XSync waits until the
  // server has handled the requests, and False keeps the events already queued.
  platform::win32::XWindowTarget target;
  if (platform::win32::GetXWindowTarget(window, &target))
    XSync(target.display, False);
}

// The X window's size and the screen position of its origin.
RECT XClientRect(Display *display, unsigned long window) {
  ::Window root = 0, child = 0;
  int x = 0, y = 0;
  unsigned width = 0, height = 0, border = 0, depth = 0;
  // The position returned here is relative to the X parent; the call is needed for the size and
  // for the root that the translation below takes.
  XGetGeometry(display, window, &root, &x, &y, &width, &height, &border,
               &depth);
  // Overwrites x and y with the window's origin in root coordinates. A borderless child at (10,
  // 20) in a parent at (100, 50) gives (110, 70).
  XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
  return {x, y, x + static_cast<LONG>(width), y + static_cast<LONG>(height)};
}

// Xlib allocates the child list even though the parent alone is wanted, so the list has to be
// freed; it is null for a window without children.
unsigned long XParent(Display *display, unsigned long window) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, window, &root, &parent, &children, &count);
  if (children)
    XFree(children);
  return parent;
}

// EXPECT rather than ASSERT, so one run reports all the edges that differ.
void ExpectRect(const RECT &actual, const RECT &expected, const char *what) {
  EXPECT_EQ(actual.left, expected.left) << what;
  EXPECT_EQ(actual.top, expected.top) << what;
  EXPECT_EQ(actual.right, expected.right) << what;
  EXPECT_EQ(actual.bottom, expected.bottom) << what;
}

} // namespace

using FrameMetrics = WindowTest;

TEST_F(FrameMetrics, AdjustCreateAndGetWindowRectAgree) {
  RegisterTestClass();
  // The parent's client area starts at (100, 50) on the screen.
  HWND parent = MakeWindow(kStylePopup, 100, 50, 1000, 800);
  ASSERT_NE(parent, nullptr);
  struct Case {
    const char *what;
    DWORD style;
    bool child;
    // Expected frame widths, written out by hand so that the three results are tested against
    // fixed numbers and not merely against each other.
    Insets insets;
  } cases[] = {
      {"popup", kStylePopup, false, {0, 0, 0, 0}},
      {"borderless child", kStyleChild, true, {0, 0, 0, 0}},
      {"caption", kStyleCaption, false, {3, 26, 3, 3}},
      {"caption, system menu", kStyleSysMenu, false, {3, 26, 3, 3}},
      {"resizable caption",
       kStyleCaption | kSizeResizable,
       false,
       {8, 31, 8, 8}},
      {"resizable, system menu",
       kStyleSysMenu | kSizeResizable,
       false,
       {8, 31, 8, 8}},
      {"child with caption", kStyleSysMenu | WS_CHILD, true, {3, 26, 3, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RECT adjusted{10, 20, 810, 620};
    // The rectangle grows outwards from the client area: with the caption insets {3, 26, 3, 3},
    // (10, 20, 810, 620) becomes (7, -6, 813, 623).
    ASSERT_TRUE(AdjustWindowRectEx(&adjusted, c.style, FALSE, 0));
    ExpectRect(adjusted,
               {10 - c.insets.left, 20 - c.insets.top, 810 + c.insets.right,
                620 + c.insets.bottom},
               "adjusted");

    HWND window =
        MakeWindow(c.style, 10, 20, 800, 600, c.child ? parent : nullptr);
    ASSERT_NE(window, nullptr);
    // A child is placed relative to its parent's client origin, while GetWindowRect answers in
    // screen coordinates.
    const LONG dx = c.child ? 100 : 0, dy = c.child ? 50 : 0;
    // The requested position is the outer corner, but 800 x 600 is the client size, so the frame
    // adds to the right and bottom. For "caption" the outer rectangle is (10, 20, 816, 649) and
    // the client (13, 46, 813, 646).
    const RECT outer{10 + dx, 20 + dy,
                     10 + dx + 800 + c.insets.left + c.insets.right,
                     20 + dy + 600 + c.insets.top + c.insets.bottom};
    RECT rect{};
    ASSERT_TRUE(GetWindowRect(window, &rect));
    ExpectRect(rect, outer, "GetWindowRect");
    const RECT client{outer.left + c.insets.left, outer.top + c.insets.top,
                      outer.left + c.insets.left + 800,
                      outer.top + c.insets.top + 600};
    ExpectRect(Info(window).clientRect, client, "client");
    EXPECT_EQ(Info(window).parent, c.child ? parent : nullptr);
    int width = 0, height = 0;
    ASSERT_TRUE(platform::win32::GetClientSize(window, &width, &height));
    EXPECT_EQ(width, 800);
    EXPECT_EQ(height, 600);

    if (X11()) {
      SyncLayer(window);
      const unsigned long xWindow = Info(window).xWindow;
      ASSERT_NE(xWindow, 0u);
      ExpectRect(XClientRect(Observer(), xWindow), client, "X window");
      // A top-level X window must hang directly from the root, with no frame window in between; a
      // child hangs from its parent's X window.
      EXPECT_EQ(XParent(Observer(), xWindow),
                c.child ? Info(parent).xWindow : DefaultRootWindow(Observer()));
    } else {
      EXPECT_EQ(Info(window).xWindow, 0u);
    }
    EXPECT_TRUE(DestroyWindow(window));
  }
}

TEST_F(FrameMetrics, MaximizedWindowFillsTheScreen) {
  RegisterTestClass();
  LONG screenWidth = 1280, screenHeight = 720;
  if (X11()) {
    screenWidth = DisplayWidth(Observer(), DefaultScreen(Observer()));
    screenHeight = DisplayHeight(Observer(), DefaultScreen(Observer()));
  } else {
    HWND before = MakeWindow(kStyleSysMenu | kSizeMaximized, 0, 0, 10, 10);
    EXPECT_EQ(Info(before).clientRect.right, 1920) << "headless default";
    DestroyWindow(before);
    // Differs from the default checked above, so a layer that ignored the setting would fail. The
    // next test expects 1920 x 1080 again when headless.
    platform::testing::SetHeadlessScreenSize(1280, 720);
  }
  // Drops the messages of the earlier window, whose WM_SIZE would otherwise be checked against the
  // wrong screen size.
  Script().log.clear();
  HWND window = MakeWindow(kStyleSysMenu | kSizeMaximized, 10, 20, 800, 600);
  ASSERT_NE(window, nullptr);
  // The side frames lie beyond the screen; the caption stays on it.
  ExpectRect(Info(window).windowRect,
             {-8, -8, screenWidth + 8, screenHeight + 8}, "outer");
  // The outer top of -8 plus the 31 of the resizable caption puts the client at 23. On a 720-high
  // screen that leaves 697 rows, the height WM_SIZE must carry.
  ExpectRect(Info(window).clientRect, {0, 23, screenWidth, screenHeight},
             "client");
  // Without this flag a log holding no WM_SIZE would pass the loop unnoticed.
  bool sawSize = false;
  for (const Seen &seen : Script().log)
    if (seen.message == WM_SIZE) {
      sawSize = true;
      EXPECT_EQ(seen.wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
      EXPECT_EQ(LOWORD(seen.lParam), screenWidth);
      EXPECT_EQ(HIWORD(seen.lParam), screenHeight - 23);
    }
  EXPECT_TRUE(sawSize);
  if (X11()) {
    SyncLayer(window);
    ExpectRect(XClientRect(Observer(), Info(window).xWindow),
               {0, 23, screenWidth, screenHeight}, "X window");
  }
}

TEST_F(FrameMetrics, MaximumTrackingSizeLimitsTopLevelWindows) {
  RegisterTestClass();
  LONG screenWidth = 1920, screenHeight = 1080;
  if (X11()) {
    screenWidth = DisplayWidth(Observer(), DefaultScreen(Observer()));
    screenHeight = DisplayHeight(Observer(), DefaultScreen(Observer()));
  }
  HWND limited = MakeWindow(kStyleSysMenu, 0, 0, 4000, 3000);
  ASSERT_NE(limited, nullptr);
  // The limit holds for the client area: 4000 x 3000 is cut to the screen size itself, with the
  // frame coming on top.
  EXPECT_EQ(Info(limited).clientRect.right - Info(limited).clientRect.left,
            screenWidth);
  EXPECT_EQ(Info(limited).clientRect.bottom - Info(limited).clientRect.top,
            screenHeight);

  // The engine's window procedure lifts the limit to 32000 x 32000.
  Script().hook = [](HWND, UINT message, WPARAM, LPARAM lParam) {
    // The limit is read back from the structure behind lParam, so the hook edits it in place and
    // must be installed before the window is created.
    if (message == WM_GETMINMAXINFO)
      reinterpret_cast<MINMAXINFO *>(lParam)->ptMaxTrackSize = {32000, 32000};
  };
  HWND large = MakeWindow(kStyleSysMenu, 0, 0, 4000, 3000);
  ASSERT_NE(large, nullptr);
  EXPECT_EQ(Info(large).clientRect.right - Info(large).clientRect.left, 4000);
  EXPECT_EQ(Info(large).clientRect.bottom - Info(large).clientRect.top, 3000);
}

// Registration, adjustment and creation exactly as the window context makes
// them.
TEST_F(FrameMetrics, TheWindowContextsCallSequence) {
  WNDCLASSEXA wc{};
  wc.cbSize = 80;
  wc.style = 0x23;
  wc.lpfnWndProc = RecordingProcedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.hIcon = LoadIconA(nullptr, IDI_WINLOGO);
  wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
  wc.lpszClassName = "/Engine/Window";
  wc.hIconSm = LoadIconA(nullptr, IDI_WINLOGO);
  ASSERT_NE(RegisterClassExA(&wc), 0);
  const DWORD style = 0x10CA0000;
  RECT rect{10, 20, 10 + 800, 20 + 600};
  ASSERT_TRUE(AdjustWindowRectEx(&rect, style, FALSE, 0));
  // Takes just the size from the adjusted rectangle. Passing its left and top as well would move
  // the outer corner away from (10, 20), which is checked below.
  HWND window =
      CreateWindowExA(0, "/Engine/Window", "Gloamview", style, 10, 20,
                      rect.right - rect.left, rect.bottom - rect.top, nullptr,
                      nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  RECT outer{};
  ASSERT_TRUE(GetWindowRect(window, &outer));
  EXPECT_EQ(outer.left, 10);
  EXPECT_EQ(outer.top, 20);
  const RECT client = Info(window).clientRect;
  EXPECT_EQ(client.right - client.left, 800);
  EXPECT_EQ(client.bottom - client.top, 600);
  EXPECT_EQ(Info(window).title, "Gloamview");
  EXPECT_TRUE(Info(window).visible);
  if (X11()) {
    SyncLayer(window);
    const RECT xRect = XClientRect(Observer(), Info(window).xWindow);
    EXPECT_EQ(xRect.right - xRect.left, 800);
    EXPECT_EQ(xRect.bottom - xRect.top, 600);
    char *name = nullptr;
    // XFetchName allocates the string, which the caller releases with XFree.
    ASSERT_TRUE(XFetchName(Observer(), Info(window).xWindow, &name));
    EXPECT_STREQ(name, "Gloamview");
    XFree(name);
  }
}

TEST_F(FrameMetrics, CursorPositionOnTheScreenAndInTheClientArea) {
  RegisterTestClass();
  // A client area of 300 x 200 whose origin lies inside the screen, with
  // room around it.
  HWND parent = MakeWindow(kStylePopup, 200, 150, 600, 500);
  ASSERT_NE(parent, nullptr);
  HWND child = MakeWindow(kStyleChild, 40, 30, 300, 200, parent);
  ASSERT_NE(child, nullptr);
  SyncLayer(child);
  const RECT client = Info(child).clientRect;
  // The cases below are built from this rectangle, so a wrong origin stops the test here: 200 + 40
  // and 150 + 30.
  ASSERT_EQ(client.left, 240);
  ASSERT_EQ(client.top, 180);
  struct Case {
    const char *what;
    POINT screen;
    // Points outside the client area are converted without clamping. "below it" lies at y = 380 +
    // 17 = 397, which is 397 - 180 = 217 in the child.
    POINT inChild;
  } cases[] = {
      {"inside", {client.left + 30, client.top + 40}, {30, 40}},
      {"left of it", {client.left - 25, client.top + 10}, {-25, 10}},
      {"below it", {client.left + 5, client.bottom + 17}, {5, 217}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    person().PlacePointer(c.screen.x, c.screen.y);
    POINT point{};
    ASSERT_TRUE(GetCursorPos(&point));
    EXPECT_EQ(point.x, c.screen.x);
    EXPECT_EQ(point.y, c.screen.y);
    ASSERT_TRUE(ScreenToClient(child, &point));
    EXPECT_EQ(point.x, c.inChild.x);
    EXPECT_EQ(point.y, c.inChild.y);
    // The top-level window's client area starts 40 and 30 further out.
    point = c.screen;
    // ScreenToClient converts its argument in place, hence the fresh copy of the screen position.
    ASSERT_TRUE(ScreenToClient(parent, &point));
    EXPECT_EQ(point.x, c.inChild.x + 40);
    EXPECT_EQ(point.y, c.inChild.y + 30);
  }
  // A dead window leaves the point alone.
  ASSERT_TRUE(DestroyWindow(child));
  // Nonzero values, so that a call that fails but clears the point is caught too.
  POINT point{7, 8};
  EXPECT_FALSE(ScreenToClient(child, &point));
  EXPECT_EQ(point.x, 7);
  EXPECT_EQ(point.y, 8);
  EXPECT_FALSE(GetCursorPos(nullptr));
}
