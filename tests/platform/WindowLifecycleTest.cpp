// WindowLifecycleTest.cpp: the messages of creation and destruction, handle
// lifetime and calls on dead handles.
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>

#include <set>

using namespace wintest;

using WindowLifecycle = WindowTest;

// Follows windows from creation to destruction and compares the messages their procedure receives
// with exact lists. Script() is the state the tests share with that procedure: its log holds what
// was seen, its hook runs test code inside a message, and its results set the answer to a chosen
// message. Tests clear the log, or note its length, where only later messages count. In the X11
// tests a second client destroys windows or cuts the connection, and events are pumped until the
// layer has noticed.
TEST_F(WindowLifecycle, CreationSendsItsMessagesInOrderWithAValidHandle) {
  RegisterTestClass();
  CREATESTRUCTA seenCreate{};
  std::string seenName;
  Script().hook = [&](HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_NCCREATE) {
      // The structure is copied because it is read after the call has returned, and the name goes
      // into a string of its own because the copy holds only a pointer.
      seenCreate = *reinterpret_cast<CREATESTRUCTA *>(lParam);
      seenName = seenCreate.lpszName;
    }
  };
  int param = 0;
  RECT rect{10, 20, 810, 620};
  // Grows the 800 x 600 client area to the outer size that CreateWindowExA takes. The checks below
  // show the result: 806 x 629.
  AdjustWindowRectEx(&rect, kStyleSysMenu, FALSE, 0);
  HWND window =
      CreateWindowExA(0, "TestClass", "Title", kStyleSysMenu, 10, 20,
                      rect.right - rect.left, rect.bottom - rect.top, nullptr,
                      nullptr, GetModuleHandleA(nullptr), &param);
  ASSERT_NE(window, nullptr);
  // WM_GETMINMAXINFO comes before WM_NCCREATE, so a procedure cannot count on WM_NCCREATE being
  // its first message.
  const std::vector<UINT> expected = {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE,
                                      WM_SIZE, WM_MOVE};
  EXPECT_EQ(MessagesOf(window), expected);
  for (const Seen &seen : Script().log)
    EXPECT_TRUE(seen.rectValid) << "message " << seen.message;
  const auto &log = Script().log;
  ASSERT_EQ(log.size(), 5u);
  EXPECT_EQ(log[3].wParam, static_cast<WPARAM>(SIZE_RESTORED));
  // WM_SIZE carries the client size, not the outer 806 x 629.
  EXPECT_EQ(log[3].lParam, MAKELPARAM(800, 600));
  // The frame is 3 wide at the left and 26 high at the top: 10 + 3 = 13 and 20 + 26 = 46.
  EXPECT_EQ(log[4].lParam, MAKELPARAM(13, 46)) << "client origin";
  EXPECT_EQ(seenCreate.lpCreateParams, &param);
  EXPECT_EQ(seenName, "Title");
  EXPECT_EQ(seenCreate.x, 10);
  EXPECT_EQ(seenCreate.cx, 806);
  EXPECT_EQ(seenCreate.cy, 629);
  EXPECT_EQ(static_cast<DWORD>(seenCreate.style), kStyleSysMenu);

  // A visible top-level window becomes the foreground window; on X11 its
  // X window takes the focus.
  EXPECT_EQ(platform::testing::ForegroundWindow(), window);
  EXPECT_TRUE(Info(window).foreground);
  if (X11()) {
    ::Window focus = 0;
    int revert = 0;
    // The focus is read over another connection and may change a little later, hence the polling.
    EXPECT_TRUE(RunUntil([&] {
      XGetInputFocus(Observer(), &focus, &revert);
      return focus == Info(window).xWindow;
    }));
  }
}

TEST_F(WindowLifecycle, RefusalsDuringCreationReturnNull) {
  RegisterTestClass();
  // Refusing WM_NCCREATE skips WM_DESTROY, as WM_CREATE was not reached; refusing WM_CREATE brings
  // both destruction messages.
  struct Case {
    const char *what;
    UINT refused;
    LRESULT result;
    std::vector<UINT> messages;
  } cases[] = {
      {"WM_NCCREATE answers FALSE",
       WM_NCCREATE,
       FALSE,
       {WM_GETMINMAXINFO, WM_NCCREATE, WM_NCDESTROY}},
      {"WM_CREATE answers -1",
       WM_CREATE,
       -1,
       {WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Script().log.clear();
    // Assigning the whole set drops the refusal of the row before.
    Script().results = {{c.refused, c.result}};
    EXPECT_EQ(MakeWindow(kStyleSysMenu, 0, 0, 100, 100), nullptr);
    // The entire log is read because the refused window left no handle to filter by.
    std::vector<UINT> messages;
    for (const Seen &seen : Script().log)
      messages.push_back(seen.message);
    EXPECT_EQ(messages, c.messages);
    EXPECT_TRUE(platform::testing::Windows().empty());
    // A refused window must not go on counting against its class, or the class could not be
    // unregistered.
    EXPECT_EQ(platform::testing::WindowClasses()[0].liveWindows, 0u);
    EXPECT_EQ(platform::testing::ForegroundWindow(), nullptr);
  }
}

TEST_F(WindowLifecycle, DestructionReachesChildrenBeforeTheParentEnds) {
  RegisterTestClass();
  HWND parent = MakeWindow(kStyleSysMenu, 0, 0, 400, 300);
  HWND first = MakeWindow(kStyleChild, 0, 0, 100, 100, parent);
  HWND grandchild = MakeWindow(kStyleChild, 0, 0, 10, 10, first);
  HWND second = MakeWindow(kStyleChild, 200, 0, 100, 100, parent);
  ASSERT_TRUE(parent && first && grandchild && second);
  Script().log.clear();
  ASSERT_TRUE(DestroyWindow(parent));
  std::vector<std::pair<HWND, UINT>> order;
  for (const Seen &seen : Script().log)
    order.push_back({seen.window, seen.message});
  // WM_DESTROY goes to a window before its children, WM_NCDESTROY after them. Children are
  // finished one at a time in creation order, each with its own subtree, so `first` and
  // `grandchild` are gone before `second` hears anything.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {parent, WM_DESTROY},     {first, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY},
      {first, WM_NCDESTROY},    {second, WM_DESTROY},
      {second, WM_NCDESTROY},   {parent, WM_NCDESTROY}};
  EXPECT_EQ(order, expected);
  for (const Seen &seen : Script().log)
    EXPECT_TRUE(seen.rectValid) << "handles stay valid until WM_NCDESTROY";
  EXPECT_TRUE(platform::testing::Windows().empty());
  EXPECT_EQ(platform::testing::ForegroundWindow(), nullptr);
}

TEST_F(WindowLifecycle, HandlesAreNeverReused) {
  RegisterTestClass();
  std::set<HWND> seen;
  HWND first = MakeWindow(kStylePopup, 0, 0, 10, 10);
  ASSERT_NE(first, nullptr);
  seen.insert(first);
  ASSERT_TRUE(DestroyWindow(first));
  HWND last = nullptr;
  // Makes 40 more windows and destroys all but the last, so a handle given out again would show up
  // as a failed insert.
  for (int i = 0; i < 40; ++i) {
    last = MakeWindow(kStylePopup, 0, 0, 10, 10);
    ASSERT_TRUE(seen.insert(last).second) << "handle reused";
    if (i < 39)
      DestroyWindow(last);
  }
  // A window closed by the user is destroyed again later; that must not
  // reach the newer window.
  EXPECT_FALSE(DestroyWindow(first));
  EXPECT_TRUE(platform::win32::IsLiveWindow(last));
  EXPECT_EQ(platform::testing::Windows().size(), 1u);
}

TEST_F(WindowLifecycle, AWindowDestroyedInItsOwnProcedureOutlivesTheCall) {
  RegisterTestClass();
  HWND window = MakeWindow(kStyleSysMenu, 0, 0, 100, 100);
  ASSERT_NE(window, nullptr);
  // Both flags start as true, so the test also fails if the hook does not run.
  bool rectAfterDestroy = true;
  bool nestedDispatch = true;
  Script().hook = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
    if (message != WM_USER)
      return;
    // DestroyWindow sends its own messages through this same hook, and the check above returns
    // early for them.
    EXPECT_TRUE(DestroyWindow(hwnd));
    RECT rect;
    rectAfterDestroy = GetWindowRect(hwnd, &rect) != 0;
    // An answer of 9 is scripted for this message, so a result of 0 shows that the procedure was
    // not called.
    MSG again{hwnd, WM_USER + 1, 0, 0, 0, {}, 0};
    nestedDispatch = DispatchMessageA(&again) != 0;
  };
  Script().results = {{WM_USER, 5}, {WM_USER + 1, 9}};
  ASSERT_TRUE(platform::testing::PostWindowMessage(window, WM_USER, 0, 0));
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, window, 0, 0, PM_REMOVE));
  // The outer call still returns the procedure's answer, although the window died inside it.
  EXPECT_EQ(DispatchMessageA(&msg), 5);
  EXPECT_FALSE(rectAfterDestroy);
  EXPECT_FALSE(nestedDispatch);
  EXPECT_EQ(DispatchMessageA(&msg), 0) << "the window is gone";
  // With WM_NCDESTROY as the last entry, WM_USER + 1 did not reach the procedure.
  EXPECT_EQ(MessagesOf(window).back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST_F(WindowLifecycle, CallsOnADeadHandleFailHarmlessly) {
  RegisterTestClass();
  HWND live = MakeWindow(kStyleSysMenu, 0, 0, 100, 100);
  HWND dead = MakeWindow(kStyleSysMenu, 0, 0, 100, 100);
  ASSERT_TRUE(live && dead);
  // Taken while the window lives, to have a device context that outlasts its window.
  HDC dc = GetDC(dead);
  ASSERT_NE(dc, nullptr);
  ASSERT_TRUE(DestroyWindow(dead));
  // Counted after the destruction, so its messages are already included and anything added later
  // is an unwanted call.
  const std::size_t logged = Script().log.size();

  EXPECT_FALSE(DestroyWindow(dead));
  // Known values show whether the failing call writes to the rectangle.
  RECT rect{1, 2, 3, 4};
  EXPECT_FALSE(GetWindowRect(dead, &rect));
  EXPECT_EQ(rect.left, 1) << "untouched";
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, dead, 0, 0, PM_REMOVE));
  msg = {dead, WM_CLOSE, 0, 0, 0, {}, 0};
  EXPECT_EQ(DispatchMessageA(&msg), 0);
  EXPECT_EQ(DefWindowProcA(dead, WM_CLOSE, 0, 0), 0);
  EXPECT_EQ(GetDC(dead), nullptr);
  EXPECT_EQ(ReleaseDC(dead, dc), 0);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0);
  EXPECT_FALSE(platform::testing::PostWindowMessage(dead, WM_USER, 0, 0));
  EXPECT_EQ(MakeWindow(kStyleChild, 0, 0, 10, 10, dead), nullptr);
  EXPECT_FALSE(platform::win32::IsLiveWindow(dead));
  EXPECT_FALSE(platform::win32::GetClientSize(dead, nullptr, nullptr));
  platform::win32::XWindowTarget target;
  EXPECT_FALSE(platform::win32::GetXWindowTarget(dead, &target));
  platform::testing::QueueClose(dead);
  platform::testing::QueueResize(dead, 10, 10);
  platform::testing::QueueFocus(dead);
  // A null window means messages for any window, so this also shows that nothing queued for the
  // dead handle was passed to the live one.
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));

  EXPECT_EQ(Script().log.size(), logged) << "no procedure was called";
  EXPECT_TRUE(platform::win32::IsLiveWindow(live));
}

TEST_F(WindowLifecycle, ChildWindowsNeedALiveParent) {
  RegisterTestClass();
  EXPECT_EQ(MakeWindow(kStyleChild, 0, 0, 10, 10, nullptr), nullptr);
  HWND parent = MakeWindow(kStylePopup, 0, 0, 100, 100);
  HWND child = MakeWindow(kStyleChild, 5, 5, 10, 10, parent);
  ASSERT_NE(child, nullptr);
  EXPECT_NE(platform::testing::ForegroundWindow(), child)
      << "children never become the foreground window";
  // Two windows with five creation messages each; the refused child adds none.
  EXPECT_EQ(Script().log.size(), 10u);
}

TEST_F(WindowLifecycle, ResetDestroysLeftoversWithoutMessages) {
  RegisterTestClass();
  HWND parent = MakeWindow(kStylePopup, 0, 0, 100, 100);
  MakeWindow(kStyleChild, 0, 0, 10, 10, parent);
  const std::size_t logged = Script().log.size();
  // The result is the number of windows that were left, here the parent and its child.
  EXPECT_EQ(platform::testing::ResetWindowSystem(), 2u);
  EXPECT_EQ(Script().log.size(), logged);
  EXPECT_TRUE(platform::testing::Windows().empty());
  EXPECT_TRUE(platform::testing::WindowClasses().empty());
  // A second reset finds nothing, so resetting again does no harm.
  EXPECT_EQ(platform::testing::ResetWindowSystem(), 0u);
}

#ifdef GV_X11_TESTS

namespace {

// The WM_DESTROY and WM_NCDESTROY of the log, in order.
std::vector<std::pair<HWND, UINT>> Destructions() {
  std::vector<std::pair<HWND, UINT>> order;
  // Other messages may arrive while events are pumped, so only the destruction messages are
  // compared.
  for (const Seen &seen : Script().log)
    if (seen.message == WM_DESTROY || seen.message == WM_NCDESTROY)
      order.push_back({seen.window, seen.message});
  return order;
}

} // namespace

// Another client destroys the X window of a window (as `xdotool
// windowclose` does): the window and its child end with the messages
// DestroyWindow sends, in its order, and a message loop on it ends; a child
// destroyed alone ends alone. A window the layer destroys itself ends once.
TEST_F(WindowLifecycle, AWindowDestroyedByAnotherClientEndsWithItsMessages) {
  using platform::win32::IsLiveWindow;
  RegisterTestClass();
  HWND parent = MakeWindow(kStyleSysMenu, 0, 0, 400, 300);
  HWND child = MakeWindow(kStyleChild, 0, 0, 100, 100, parent);
  HWND other = MakeWindow(kStylePopup, 500, 0, 50, 50);
  HWND lone = MakeWindow(kStyleChild, 0, 0, 10, 10, other);
  ASSERT_TRUE(parent && child && other && lone);
  platform::win32::XWindowTarget target, loneTarget;
  ASSERT_TRUE(platform::win32::GetXWindowTarget(parent, &target));
  ASSERT_TRUE(platform::win32::GetXWindowTarget(lone, &loneTarget));
  // The server must have handled the layer's requests before another connection acts on these
  // windows.
  XSync(target.display, False);
  // The counter keeps running, so the end of the test compares against this value.
  const unsigned long errors = platform::testing::XErrorCount();
  Script().log.clear();

  // A child alone: its parent lives on.
  XDestroyWindow(Observer(), loneTarget.window);
  // Waits until the server has carried out the destruction, so the event is on its way before the
  // loop starts.
  XSync(Observer(), False);
  // The loop runs on the parent `other`, yet the loss of its child must still be noticed.
  EXPECT_TRUE(RunUntil([&] { return !IsLiveWindow(lone); }, other));
  const std::vector<std::pair<HWND, UINT>> loneEnd = {{lone, WM_DESTROY},
                                                      {lone, WM_NCDESTROY}};
  EXPECT_EQ(Destructions(), loneEnd);
  EXPECT_TRUE(IsLiveWindow(other));
  Script().log.clear();

  XDestroyWindow(Observer(), target.window);
  XSync(Observer(), False);
  // The program's loop: one message per frame while the window lives.
  EXPECT_TRUE(RunUntil([&] { return !IsLiveWindow(parent); }, parent));
  // The same nesting as for DestroyWindow: the child ends between the parent's two messages.
  const std::vector<std::pair<HWND, UINT>> expected = {{parent, WM_DESTROY},
                                                       {child, WM_DESTROY},
                                                       {child, WM_NCDESTROY},
                                                       {parent, WM_NCDESTROY}};
  EXPECT_EQ(Destructions(), expected);
  EXPECT_FALSE(IsLiveWindow(child));
  EXPECT_TRUE(IsLiveWindow(other));
  MSG msg{};
  EXPECT_FALSE(PeekMessageA(&msg, parent, 0, 0, PM_REMOVE));

  Script().log.clear();
  ASSERT_TRUE(DestroyWindow(other));
  // Waits for the server, so that its notices of this destruction can be read by the frames below.
  // They must not end `other` a second time.
  XSync(target.display, False);
  for (int frame = 0; frame < 5; ++frame)
    platform::win32::PumpWindowSystemEvents();
  // `lone` is absent because it ended earlier.
  const std::vector<std::pair<HWND, UINT>> once = {{other, WM_DESTROY},
                                                   {other, WM_NCDESTROY}};
  EXPECT_EQ(Destructions(), once);
  EXPECT_EQ(platform::testing::XErrorCount(), errors)
      << "nothing destroyed by another client is destroyed again";
}

// The server closes the layer's connection (here by XKillClient, as when
// it ends): one line on standard error instead of Xlib's text and exit,
// and every window ends with its messages, so that the program ends in its
// own way. No window can be made on the lost display.
TEST_F(WindowLifecycle, ALostDisplayDestroysEveryWindowWithItsMessages) {
  using platform::win32::IsLiveWindow;
  RegisterTestClass();
  HWND first = MakeWindow(kStyleSysMenu, 0, 0, 200, 100);
  HWND child = MakeWindow(kStyleChild, 0, 0, 10, 10, first);
  HWND second = MakeWindow(kStylePopup, 300, 0, 50, 50);
  ASSERT_TRUE(first && child && second);
  platform::win32::XWindowTarget target;
  ASSERT_TRUE(platform::win32::GetXWindowTarget(first, &target));
  // The window must exist on the server, as XKillClient finds the client through it.
  XSync(target.display, False);
  Script().log.clear();

  ::testing::internal::CaptureStderr();
  // The window only identifies its owner: the whole connection is closed, not this window alone.
  XKillClient(Observer(), target.window);
  XSync(Observer(), False);
  const bool ended =
      RunUntil([&] { return !IsLiveWindow(first) && !IsLiveWindow(second); });
  // Made while standard error is still captured, so a further line printed by this attempt would
  // break the exact comparison below.
  const HWND late = MakeWindow(kStylePopup, 0, 0, 10, 10);
  const std::string error = ::testing::internal::GetCapturedStderr();
  // Checked only after the capture has ended, since leaving early would keep standard error
  // redirected.
  ASSERT_TRUE(ended);
  // The top-level windows end in creation order, each with its children inside its own pair of
  // messages.
  const std::vector<std::pair<HWND, UINT>> expected = {
      {first, WM_DESTROY},   {child, WM_DESTROY},  {child, WM_NCDESTROY},
      {first, WM_NCDESTROY}, {second, WM_DESTROY}, {second, WM_NCDESTROY}};
  EXPECT_EQ(Destructions(), expected);
  EXPECT_EQ(error, "The connection to the X display \"" + XvfbDisplay() +
                       "\" was lost (the X server ended or closed it); its "
                       "windows are destroyed.\n");
  EXPECT_EQ(late, nullptr);
  EXPECT_TRUE(platform::testing::Windows().empty());
}

#endif
