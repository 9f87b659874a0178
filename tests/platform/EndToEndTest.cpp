// EndToEndTest.cpp: a window and DirectInput driven frame by frame while a
// person types, moves the mouse, switches applications, resizes the window
// and closes it.
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <algorithm>

using namespace wintest;

namespace {

// Searches the direct children of the root window by identifier. If the query fails, the list
// stays null with a count of 0 and the answer is false.
bool XWindowExists(Display *display, unsigned long window) {
  ::Window root = 0, parent = 0, *children = nullptr;
  unsigned count = 0;
  XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children,
             &count);
  const bool found =
      std::find(children, children + count, window) != children + count;
  // Xlib allocated the list, so it is freed here, but only after the search has read it.
  if (children)
    XFree(children);
  return found;
}

} // namespace

class EndToEnd : public WindowTest {
protected:
  // One frame as the engine runs it: pump one message of the window, then
  // read both devices.
  void Frame() {
    MSG msg{};
    // Takes at most one message per frame, so an action that causes several messages needs several
    // frames before its effect is complete.
    if (PeekMessageA(&msg, m_window, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    m_keyboardResult = m_input.keyboard->GetDeviceState(256, m_keys);
    m_mouseResult = m_input.mouse->GetDeviceState(sizeof(m_mouse), &m_mouse);
  }
  // Runs a whole frame before each check, so the condition sees results that are fresh.
  bool FramesUntil(const std::function<bool()> &done) {
    return RunUntil([&] {
      Frame();
      return done();
    });
  }

  HWND m_window = nullptr;
  Input m_input;
  BYTE m_keys[256] = {};
  DIMOUSESTATE2 m_mouse{};
  HRESULT m_keyboardResult = DI_OK;
  HRESULT m_mouseResult = DI_OK;
};

TEST_F(EndToEnd, APersonAtTheKeyboardAndMouse) {
  // Both streams are captured from here to the end, so that anything printed along the way is
  // found by the last checks.
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  platform::testing::ClearMessageBoxes();

  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = 0x23;
  wc.lpfnWndProc = RecordingProcedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = "/Engine/Window";
  ASSERT_NE(RegisterClassExA(&wc), 0);
  RECT rect{10, 20, 810, 620};
  // Grows the rectangle by the frame, which leaves a client area of 800 by 600 in the window
  // created from it.
  AdjustWindowRectEx(&rect, kStyleSysMenu | kSizeResizable, FALSE, 0);
  m_window = CreateWindowExA(
      0, "/Engine/Window", "Gloamview", kStyleSysMenu | kSizeResizable, 10, 20,
      rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr,
      GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(m_window, nullptr);
  // Kept now because the X window is looked up after the window itself has been destroyed.
  const unsigned long xWindow = Info(m_window).xWindow;
  ASSERT_EQ(m_input.Initialize(m_window), DI_OK);

  // Keys down, then up.
  const TestKey keys[] = {{DIK_ESCAPE, XK_Escape, "Escape"},
                          {DIK_LSHIFT, XK_Shift_L, "Shift_L"},
                          {DIK_UP, XK_Up, "Up"},
                          {DIK_3, XK_3, "3"},
                          {DIK_T, XK_t, "T"}};
  person().PointInto(m_window);
  for (const TestKey &key : keys)
    person().Key(key, true);
  // All five keys must be down in the same read. The indexes are their DIK codes: 1 Escape, 42
  // left Shift, 200 Up, 4 the 3 key and 20 T.
  ASSERT_TRUE(FramesUntil([&] {
    return m_keyboardResult == DI_OK && m_keys[1] == 0x80 &&
           m_keys[42] == 0x80 && m_keys[200] == 0x80 && m_keys[4] == 0x80 &&
           m_keys[20] == 0x80;
  }));
  for (const TestKey &key : keys)
    person().Key(key, false);
  ASSERT_TRUE(FramesUntil([&] {
    return m_keyboardResult == DI_OK &&
           std::all_of(std::begin(m_keys), std::end(m_keys),
                       [](BYTE b) { return b == 0; });
  }));

  // The pointer moves by (+30, -20): reported once, then nothing.
  Frame();
  person().MovePointer(30, -20);
  // Stops at the first read with movement, because the next one would already be back at zero.
  ASSERT_TRUE(FramesUntil(
      [&] { return m_mouseResult == DI_OK && (m_mouse.lX || m_mouse.lY); }));
  EXPECT_EQ(m_mouse.lX, 30);
  EXPECT_EQ(m_mouse.lY, -20);
  Frame();
  EXPECT_EQ(m_mouse.lX, 0);
  EXPECT_EQ(m_mouse.lY, 0);

  person().Button(1, 0, true);
  ASSERT_TRUE(FramesUntil([&] { return m_mouse.rgbButtons[0] == 0x80; }));
  person().Button(1, 0, false);
  ASSERT_TRUE(FramesUntil([&] { return m_mouse.rgbButtons[0] == 0; }));

  person().Wheel(1);
  ASSERT_TRUE(FramesUntil([&] { return m_mouse.lZ != 0; }));
  EXPECT_EQ(m_mouse.lZ, 120);

  // Another application takes the focus, and gives it back.
  person().TakeFocus();
  ASSERT_TRUE(FramesUntil([&] { return m_keyboardResult == DIERR_INPUTLOST; }));
  // The loss is reported by one read only; the frame after it finds the device unacquired.
  Frame();
  EXPECT_EQ(m_keyboardResult, DIERR_NOTACQUIRED);
  EXPECT_EQ(m_input.keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
  person().GiveFocus(m_window);
  ASSERT_TRUE(
      FramesUntil([&] { return m_input.keyboard->Acquire() == DI_OK; }));
  // DI_OK and not DI_NOEFFECT: the mouse had lost its acquisition along with the keyboard.
  EXPECT_EQ(m_input.mouse->Acquire(), DI_OK);

  // The window is resized from outside.
  person().Resize(m_window, 640, 480);
  // WM_SIZE carries the client width in the low word and the height in the high word, so 640 by
  // 480 is 0x01E00280. The log is searched from its start, and the initial 800 by 600 can't match.
  ASSERT_TRUE(FramesUntil([&] {
    return std::any_of(
        Script().log.begin(), Script().log.end(), [](const Seen &seen) {
          return seen.message == WM_SIZE && seen.lParam == MAKELPARAM(640, 480);
        });
  }));

  // The close box: WM_CLOSE reaches DefWindowProcA, which destroys the
  // window.
  person().Close(m_window);
  ASSERT_TRUE(
      FramesUntil([&] { return !platform::win32::IsLiveWindow(m_window); }));
  const auto messages = MessagesOf(m_window);
  auto close =
      std::find(messages.begin(), messages.end(), static_cast<UINT>(WM_CLOSE));
  ASSERT_NE(close, messages.end());
  // Searches from WM_CLOSE onwards, so this checks the order as well as the presence of
  // WM_DESTROY.
  ASSERT_NE(std::find(close, messages.end(), static_cast<UINT>(WM_DESTROY)),
            messages.end());
  if (X11()) {
    // Polled, because the X server may drop its window a little later than the layer does.
    EXPECT_TRUE(RunUntil([&] { return !XWindowExists(Observer(), xWindow); }));
  }
  // The devices outlive their window, but can no longer be acquired for it.
  EXPECT_EQ(m_input.keyboard->Acquire(), E_HANDLE);

  // Released before the captured text is collected, so that output from the cleanup would count
  // too.
  m_input.Release();
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "") << "the layer prints only message boxes";
  EXPECT_TRUE(platform::testing::RecordedMessageBoxes().empty());
}
