// MessagePumpTest.cpp: posted messages, the default window procedure, size
// changes during the drain and device capabilities.
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

using namespace wintest;

using MessagePump = WindowTest;

// Queues five messages, then checks window filter, range filter and order against what should be
// left after each peek.
TEST_F(MessagePump, OneMessagePerPeekOldestFirstAndNeverAThreadMessage) {
  RegisterTestClass();
  HWND a = MakeWindow(kStylePopup, 0, 0, 10, 10);
  HWND b = MakeWindow(kStylePopup, 20, 0, 10, 10);
  ASSERT_TRUE(a && b);
  using platform::testing::PostWindowMessage;
  // A null window makes this a thread message. It is posted first, so a peek for window a that
  // ignored the window filter would return it instead of WM_USER + 1.
  ASSERT_TRUE(PostWindowMessage(nullptr, WM_USER + 9, 0, 0));
  ASSERT_TRUE(PostWindowMessage(a, WM_USER + 1, 11, 0));
  ASSERT_TRUE(PostWindowMessage(b, WM_USER + 2, 0, 0));
  ASSERT_TRUE(PostWindowMessage(a, WM_USER + 3, 0, 0));
  ASSERT_TRUE(PostWindowMessage(a, WM_USER + 4, 0, 0));

  MSG msg{};
  // PM_NOREMOVE leaves the message queued, which is why the first removing peek below gets WM_USER
  // + 1 again.
  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  EXPECT_EQ(msg.wParam, 11u);
  EXPECT_EQ(msg.hwnd, a);
  // The range takes in both ends. WM_USER + 1 is older but lies outside it, so the oldest message
  // within the range is returned.
  ASSERT_TRUE(PeekMessageA(&msg, a, WM_USER + 3, WM_USER + 4, PM_NOREMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3)) << "range filter";
  // Two frames with three pending messages of a window take two of them.
  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 3));
  // Five were posted and two removed. Left are the thread message, WM_USER + 2 for b and WM_USER +
  // 4 for a.
  ASSERT_EQ(platform::testing::PendingMessages().size(), 3u);

  ASSERT_TRUE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 4));
  EXPECT_FALSE(PeekMessageA(&msg, a, 0, 0, PM_REMOVE))
      << "the thread message never matches a window";
  ASSERT_TRUE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  EXPECT_FALSE(PeekMessageA(&msg, b, 0, 0, PM_REMOVE));
  // A null window filter also accepts thread messages, and by now this is the last one queued.
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 9));
  EXPECT_EQ(DispatchMessageA(&msg), 0) << "thread messages go nowhere";
  EXPECT_FALSE(PeekMessageA(nullptr, nullptr, 0, 0, PM_REMOVE));
}

// Input must leave the message queue empty, while a close request must queue one WM_CLOSE that
// destroys the window only when it is dispatched.
TEST_F(MessagePump, InputPostsNothingAndACloseRequestPostsWmClose) {
  RegisterTestClass();
  HWND window = MakeWindow(kStyleSysMenu, 10, 20, 300, 200);
  ASSERT_NE(window, nullptr);
  const TestKey a{DIK_A, 0x61 /* XK_a */, "A"};
  person().PointInto(window);
  // Each round makes six input actions, 18 in all, covering keys, pointer, button and wheel.
  for (int i = 0; i < 3; ++i) {
    person().Key(a, true);
    person().Key(a, false);
    person().MovePointer(5, 5);
    person().Button(1, 0, true);
    person().Button(1, 0, false);
    person().Wheel(1);
  }
  // The close request comes last and gives the wait below something to end on, since the input
  // alone should never fill the queue.
  person().Close(window);
  ASSERT_TRUE(
      RunUntil([] { return !platform::testing::PendingMessages().empty(); }));
  const auto pending = platform::testing::PendingMessages();
  // A message posted for any of the input would raise this count above one.
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending[0].window, window);
  EXPECT_EQ(pending[0].message, static_cast<UINT>(WM_CLOSE));

  // Dispatched, WM_CLOSE reaches DefWindowProcA, which destroys the window.
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
  EXPECT_FALSE(TranslateMessage(&msg));
  EXPECT_TRUE(platform::testing::PendingMessages().empty())
      << "TranslateMessage posts nothing";
  DispatchMessageA(&msg);
  EXPECT_FALSE(platform::win32::IsLiveWindow(window));
  const auto messages = MessagesOf(window);
  // The last three entries are read from the end, so whatever was logged for the window before the
  // close does not matter.
  ASSERT_GE(messages.size(), 3u);
  EXPECT_EQ(messages[messages.size() - 3], static_cast<UINT>(WM_CLOSE));
  EXPECT_EQ(messages[messages.size() - 2], static_cast<UINT>(WM_DESTROY));
  EXPECT_EQ(messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(MessagePump, ASizeChangeSendsWmSizeDuringTheDrain) {
  RegisterTestClass();
  HWND window = MakeWindow(kStyleSysMenu | kSizeResizable, 10, 20, 300, 200);
  ASSERT_NE(window, nullptr);
  // Dropping what window creation logged lets the checks below expect exactly one entry, the one
  // from the resize.
  Script().log.clear();
  person().Resize(window, 640, 480);
  MSG msg{};
  // The peek itself handles the size change and calls the window procedure, so it returns FALSE
  // while the log gains its WM_SIZE. Waiting on the queue instead would never end.
  ASSERT_TRUE(RunUntil([&] {
    EXPECT_FALSE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE))
        << "nothing is posted";
    return !Script().log.empty();
  }));
  ASSERT_EQ(Script().log.size(), 1u);
  EXPECT_EQ(Script().log[0].message, static_cast<UINT>(WM_SIZE));
  EXPECT_EQ(Script().log[0].wParam, static_cast<WPARAM>(SIZE_RESTORED));
  // WM_SIZE carries the client size, with the width in the low word and the height in the high
  // word.
  EXPECT_EQ(Script().log[0].lParam, MAKELPARAM(640, 480));
  RECT rect{};
  ASSERT_TRUE(GetWindowRect(window, &rect));
  EXPECT_EQ(rect.left, 10);
  // The window rectangle includes the frame: a client area of 640 by 480 gives 656 by 519 outside.
  EXPECT_EQ(rect.right - rect.left, 640 + 16);
  EXPECT_EQ(rect.bottom - rect.top, 480 + 39);
  int width = 0, height = 0;
  platform::win32::GetClientSize(window, &width, &height);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST_F(MessagePump, DefWindowProcA) {
  RegisterTestClass();
  HWND window = MakeWindow(kStylePopup, 0, 0, 10, 10);
  ASSERT_NE(window, nullptr);
  // Default results with zero parameters. WM_NCCREATE is the one that needs TRUE, because window
  // creation fails when it returns FALSE.
  struct Case {
    UINT message;
    LRESULT result;
  } cases[] = {{WM_NCCREATE, TRUE},  {WM_CREATE, 0},  {WM_SIZE, 0},
               {WM_MOVE, 0},         {WM_DESTROY, 0}, {WM_USER, 0},
               {WM_GETMINMAXINFO, 0}};
  for (const Case &c : cases) {
    EXPECT_EQ(DefWindowProcA(window, c.message, 0, 0), c.result) << c.message;
    // Checked after each message, WM_DESTROY too: that one only reports a destruction and must not
    // cause one.
    EXPECT_TRUE(platform::win32::IsLiveWindow(window));
  }
  // WM_CLOSE is kept out of the table and sent last, because it destroys the window that the other
  // cases need.
  EXPECT_EQ(DefWindowProcA(window, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(platform::win32::IsLiveWindow(window));
}

TEST_F(MessagePump, DeviceCapsReportTheDpi) {
  RegisterTestClass();
  HWND window = MakeWindow(kStylePopup, 0, 0, 10, 10);
  HDC dc = GetDC(window);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 96);
  EXPECT_EQ(GetDeviceCaps(dc, 8 /* HORZRES */), 0);
  EXPECT_EQ(GetDeviceCaps(nullptr, LOGPIXELSX), 0);
  // The new DPI shows through a device context obtained before the change, so the value must be
  // looked up on each call and not stored in the context.
  platform::testing::SetDotsPerInch(144);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 144);
  EXPECT_EQ(ReleaseDC(window, dc), 1);
  EXPECT_EQ(ReleaseDC(nullptr, dc), 0) << "not the screen's";
  HDC screen = GetDC(nullptr);
  ASSERT_NE(screen, nullptr);
  EXPECT_EQ(GetDeviceCaps(screen, LOGPIXELSX), 144);
  EXPECT_EQ(ReleaseDC(nullptr, screen), 1);
  // Zero removes the override, and the DPI falls back to 96.
  platform::testing::SetDotsPerInch(0);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
}

#ifdef GV_X11_TESTS

// Xft.dpi, when the server sets it, gives the DPI.
TEST_F(MessagePump, XftDpiGivesTheDpi) {
  Display *observer = Observer();
  const ::Window root = DefaultRootWindow(observer);
  const Atom resources = XInternAtom(observer, "RESOURCE_MANAGER", False);
  const char text[] = "Xft.antialias:\t1\nXft.dpi:\t120\n";
  XChangeProperty(observer, root, resources, XA_STRING, 8, PropModeReplace,
                  reinterpret_cast<const unsigned char *>(text),
                  sizeof(text) - 1);
  // The display is opened on another connection, and the server does not order requests between
  // connections. The sync makes sure the property is set before it is read.
  XSync(observer, False);
  // Runs on every way out of the test, a failed assertion included, so that displays opened by
  // later tests do not see this DPI.
  struct Restore {
    Display *display;
    ::Window root;
    Atom property;
    ~Restore() {
      XDeleteProperty(display, root, property);
      XSync(display, False);
    }
  } restore{observer, root, resources};
  // The resource string is read when the display is opened.
  ASSERT_TRUE(platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::X11));
  EXPECT_EQ(GetDeviceCaps(GetDC(nullptr), LOGPIXELSX), 120);
}

// With nothing pending, a pump sends no request and waits for no reply.
TEST_F(MessagePump, AnIdlePumpMakesNoRoundTrip) {
  RegisterTestClass();
  HWND window = MakeWindow(kStyleSysMenu, 0, 0, 100, 100);
  platform::win32::XWindowTarget target;
  ASSERT_TRUE(platform::win32::GetXWindowTarget(window, &target));
  // Brings in the events still on their way from creating the window, so that the loop below can
  // drain them before the count starts.
  XSync(target.display, False);
  MSG msg{};
  while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
  }
  // XNextRequest gives the serial number of the next request. If it is the same after 100 peeks,
  // nothing was sent on this connection in between.
  const unsigned long before = XNextRequest(target.display);
  for (int frame = 0; frame < 100; ++frame)
    PeekMessageA(&msg, window, 0, 0, PM_REMOVE);
  EXPECT_EQ(XNextRequest(target.display), before);
}

// X errors are recorded; they do not end the process.
TEST_F(MessagePump, XErrorsAreRecorded) {
  RegisterTestClass();
  HWND window = MakeWindow(kStylePopup, 0, 0, 10, 10);
  platform::win32::XWindowTarget target;
  ASSERT_TRUE(platform::win32::GetXWindowTarget(window, &target));
  const unsigned long before = platform::testing::XErrorCount();
  // XMapWindow has no reply, so its error arrives later. The XSync waits for it, and only then is
  // the count compared.
  XMapWindow(target.display, 0x7FFFFFF); // BadWindow
  XSync(target.display, False);
  EXPECT_EQ(platform::testing::XErrorCount(), before + 1);
  MSG msg{};
  // One more pump shows that the connection and the window still work after the error.
  PeekMessageA(&msg, window, 0, 0, PM_REMOVE);
  EXPECT_TRUE(platform::win32::IsLiveWindow(window));
}

#endif
