// WindowTestSupport.cpp: the window-test fixture and its two people.
#include "tests/support/WindowTestSupport.h"

#include "platform/src/win32/WindowAccess.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <poll.h>

#include <cstdlib>
#include <fstream>

namespace wintest {

namespace {

using platform::testing::WindowInfo;

// Drives window and input tests against either a headless window system or a real X server. The
// fixture picks the system in SetUp and creates the matching person, which queues events through
// the testing API or sends them over its own X connection. Window messages end up in one shared
// script, which logs them and can change the answers, and RunUntil moves events along until a
// condition holds. Tests register the window class before making windows, and Input adds keyboard
// and mouse devices on top.
WindowInfo InfoOf(HWND window) {
  WindowInfo info;
  EXPECT_TRUE(platform::testing::FindWindowInfo(window, &info));
  return info;
}

// Turns each action into a call of the testing API, so nothing is sent to a server. It uses the
// DirectInput key codes and button indices and ignores their X counterparts.
class HeadlessPerson final : public Person {
public:
  void Key(const TestKey &key, bool down) override {
    platform::testing::QueueKey(key.dik, down);
  }
  void PointInto(HWND) override {}
  void MovePointer(int dx, int dy) override {
    platform::testing::QueuePointerMotion(dx, dy);
  }
  void PlacePointer(int x, int y) override {
    platform::testing::SetPointerPosition(x, y);
  }
  void Button(unsigned, unsigned index, bool down) override {
    platform::testing::QueueButton(index, down);
  }
  void Wheel(int notches) override { platform::testing::QueueWheel(notches); }
  void TakeFocus() override { platform::testing::QueueFocus(nullptr); }
  void GiveFocus(HWND window) override {
    platform::testing::QueueFocus(window);
  }
  void Resize(HWND window, int width, int height) override {
    platform::testing::QueueResize(window, width, height);
  }
  void Close(HWND window) override { platform::testing::QueueClose(window); }
};

// Acts through XTest and plain requests on a connection of its own, as a
// person and another application would.
class XTestPerson final : public Person {
public:
  // Takes over the connection: the destructor closes it, so a display obtained from Observer()
  // must not be used after the person is gone.
  explicit XTestPerson(Display *display) : m_display(display) {}
  ~XTestPerson() override {
    if (m_focusWindow)
      XDestroyWindow(m_display, m_focusWindow);
    XCloseDisplay(m_display);
  }

  Display *display() const { return m_display; }

  void Key(const TestKey &key, bool down) override {
    // XKeysymToKeycode gives 0 when the server's keyboard map has no key for the symbol.
    KeyCode code = XKeysymToKeycode(m_display, key.keysym);
    ASSERT_NE(code, 0) << "no key for " << key.name;
    XTestFakeKeyEvent(m_display, code, down, CurrentTime);
    // XSync returns once the server has processed the request, so the action has taken place there
    // before the test goes on.
    XSync(m_display, False);
  }
  void PointInto(HWND window) override {
    RECT client = InfoOf(window).clientRect;
    // Remembered because MovePointer adds to it. A client area from 100 to 740 across gives x =
    // 420, and a move by 5 then goes to 425.
    m_x = (client.left + client.right) / 2;
    m_y = (client.top + client.bottom) / 2;
    XTestFakeMotionEvent(m_display, -1, m_x, m_y, CurrentTime);
    XSync(m_display, False);
  }
  // Absolute moves, so that no pointer acceleration applies.
  void MovePointer(int dx, int dy) override {
    m_x += dx;
    m_y += dy;
    XTestFakeMotionEvent(m_display, -1, m_x, m_y, CurrentTime);
    XSync(m_display, False);
  }
  void PlacePointer(int x, int y) override {
    m_x = x;
    m_y = y;
    XTestFakeMotionEvent(m_display, -1, m_x, m_y, CurrentTime);
    XSync(m_display, False);
  }
  void Button(unsigned xButton, unsigned, bool down) override {
    XTestFakeButtonEvent(m_display, xButton, down, CurrentTime);
    XSync(m_display, False);
  }
  void Wheel(int notches) override {
    // X reports the wheel as buttons 4 (away from the user) and 5. Each notch is one press and
    // release, so -2 clicks button 5 twice and 0 sends nothing.
    const unsigned button = notches > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(notches); ++i) {
      XTestFakeButtonEvent(m_display, button, True, CurrentTime);
      XTestFakeButtonEvent(m_display, button, False, CurrentTime);
    }
    XSync(m_display, False);
  }
  void TakeFocus() override {
    // The window that stands for the other application is made on the first call and kept for
    // later ones.
    if (!m_focusWindow) {
      XSetWindowAttributes attributes{};
      attributes.event_mask = StructureNotifyMask;
      m_focusWindow = XCreateWindow(m_display, DefaultRootWindow(m_display), 0,
                                    0, 16, 16, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWEventMask, &attributes);
      XMapWindow(m_display, m_focusWindow);
      XEvent event;
      const auto deadline =
          std::chrono::steady_clock::now() + std::chrono::seconds(5);
      // X refuses the focus to a window that is not viewable, so wait for the map notification.
      // Each poll lasts at most 10 ms and the whole wait about five seconds.
      while (!XCheckTypedWindowEvent(m_display, m_focusWindow, MapNotify,
                                     &event) &&
             std::chrono::steady_clock::now() < deadline) {
        pollfd fd{ConnectionNumber(m_display), POLLIN, 0};
        poll(&fd, 1, 10);
      }
    }
    XSetInputFocus(m_display, m_focusWindow, RevertToParent, CurrentTime);
    XSync(m_display, False);
  }
  void GiveFocus(HWND window) override {
    XSetInputFocus(m_display, InfoOf(window).xWindow, RevertToParent,
                   CurrentTime);
    XSync(m_display, False);
  }
  void Resize(HWND window, int width, int height) override {
    XResizeWindow(m_display, InfoOf(window).xWindow, width, height);
    XSync(m_display, False);
  }
  // What a window manager sends when the close box is clicked.
  void Close(HWND window) override {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = InfoOf(window).xWindow;
    event.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] =
        static_cast<long>(XInternAtom(m_display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the event to the client that created the
    // window.
    XSendEvent(m_display, event.xclient.window, False, NoEventMask, &event);
    XSync(m_display, False);
  }

private:
  Display *m_display;
  ::Window m_focusWindow = 0;
  // The last position this person sent, not one read from the server.
  int m_x = 0;
  int m_y = 0;
};

} // namespace

std::string XvfbDisplay() {
  const char *state = std::getenv("GV_XVFB_STATE");
  if (!state)
    return "";
  // The first word of the state file is the display number, so "99" becomes ":99". A file that is
  // absent or empty gives the same empty result as an unset variable.
  std::ifstream in(state);
  std::string number;
  if (!(in >> number))
    return "";
  return ":" + number;
}

// One script serves all windows of the process, so WindowTest replaces it with an empty one before
// and after each test.
ProcedureScript &Script() {
  static ProcedureScript script;
  return script;
}

LRESULT CALLBACK RecordingProcedure(HWND window, UINT message, WPARAM wParam,
                                    LPARAM lParam) {
  ProcedureScript &script = Script();
  RECT rect{};
  // Logged before the hook and the answer, so messages sent while this one is handled come after
  // it in the log.
  script.log.push_back(
      {window, message, wParam, lParam, GetWindowRect(window, &rect) != 0});
  if (script.hook)
    script.hook(window, message, wParam, lParam);
  // Looked up after the hook has run, so a hook can still set the answer to the message it was
  // called for. A scripted answer keeps DefWindowProcA from seeing the message.
  auto it = script.results.find(message);
  if (it != script.results.end())
    return it->second;
  return DefWindowProcA(window, message, wParam, lParam);
}

std::vector<UINT> MessagesOf(HWND window) {
  std::vector<UINT> messages;
  for (const Seen &seen : Script().log)
    if (seen.window == window)
      messages.push_back(seen.message);
  return messages;
}

bool &RunsOnX11() {
  // Being local to the function, it is ready even when the initializer of another source file sets
  // it before main.
  static bool runsOnX11 = false;
  return runsOnX11;
}

bool WindowTest::X11() { return RunsOnX11(); }

void WindowTest::SetUp() {
  // A fresh script and no injected failures, whatever the preceding test left behind.
  Script() = {};
  platform::testing::ClearInjectedFailures();
  if (!X11()) {
    platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::Headless);
    m_person = std::make_unique<HeadlessPerson>();
    return;
  }
  const std::string display = XvfbDisplay();
  // Skipping returns from here without a person. TearDown still runs, and resetting the empty
  // pointer there does nothing.
  if (display.empty())
    GTEST_SKIP() << "no Xvfb display; these tests run through ctest";
  setenv("DISPLAY", display.c_str(), 1);
  ASSERT_TRUE(platform::testing::SelectWindowSystem(
      platform::testing::WindowSystem::X11));
  // The person gets a connection separate from the layer's, so its actions arrive as those of
  // another client.
  Display *observer = XOpenDisplay(display.c_str());
  ASSERT_NE(observer, nullptr);
  int event = 0, error = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(observer, &event, &error, &major, &minor));
  m_person = std::make_unique<XTestPerson>(observer);
}

void WindowTest::TearDown() {
  platform::testing::ClearInjectedFailures();
  // The window system is reset while the person's connection is still open. The script is cleared
  // last, which also drops the hook and whatever it captured.
  platform::testing::ResetWindowSystem();
  m_person.reset();
  Script() = {};
}

_XDisplay *WindowTest::Observer() const {
  // The cast gives null for the headless person and also when SetUp made none.
  auto *x = dynamic_cast<XTestPerson *>(m_person.get());
  return x ? x->display() : nullptr;
}

// MakeWindow looks for "TestClass", so windows of a class registered under another name must be
// created by the test itself.
void WindowTest::RegisterTestClass(const char *name) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof(wc);
  wc.style = CS_VREDRAW | CS_HREDRAW | CS_OWNDC;
  wc.lpfnWndProc = RecordingProcedure;
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpszClassName = name;
  ASSERT_NE(RegisterClassExA(&wc), 0);
}

HWND WindowTest::MakeWindow(DWORD style, int x, int y, int width, int height,
                            HWND parent, const char *title) {
  RECT rect{x, y, x + width, y + height};
  // Grows the client rectangle by the frame, of which only the size is used. With a frame of 3 at
  // the sides and bottom and 26 on top, a 320 x 240 client area needs a 326 x 269 window, still
  // placed at (x, y).
  EXPECT_TRUE(AdjustWindowRectEx(&rect, style, FALSE, 0));
  return CreateWindowExA(0, "TestClass", title, style, x, y,
                         rect.right - rect.left, rect.bottom - rect.top, parent,
                         nullptr, GetModuleHandleA(nullptr), nullptr);
}

WindowInfo WindowTest::Info(HWND window) { return InfoOf(window); }

namespace {

// The 8-bit value of a channel of an X pixel, by the visual's mask.
unsigned Channel(unsigned long pixel, unsigned long mask) {
  // An empty mask would keep the search for its lowest set bit from ever ending.
  if (!mask)
    return 0;
  unsigned shift = 0, bits = 0;
  while (!(mask >> shift & 1))
    ++shift;
  while (mask >> (shift + bits) & 1)
    ++bits;
  const unsigned long value = (pixel & mask) >> shift;
  // Wider channels lose their low bits and narrower ones are shifted up. Mask 0xF800 gives shift
  // 11 and 5 bits, so a full channel of 31 becomes 248, not 255.
  return bits >= 8 ? static_cast<unsigned>(value >> (bits - 8))
                   : static_cast<unsigned>(value << (8 - bits));
}

} // namespace

std::vector<std::array<unsigned, 3>>
WindowTest::Shown(HWND window, int x, int y, int width, int height) {
  std::vector<std::array<unsigned, 3>> pixels;
  platform::win32::XWindowTarget target;
  Display *observer = Observer();
  if (!observer || !platform::win32::GetXWindowTarget(window, &target)) {
    ADD_FAILURE() << "the window is not on an X server";
    return pixels;
  }
  // The server handles its connections independently, so drawing still under way on the layer's
  // connection has to be finished before the observer reads the pixels.
  XSync(target.display, False);
  XImage *image = XGetImage(observer, Info(window).xWindow, x, y,
                            static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (!image) {
    ADD_FAILURE() << "XGetImage failed";
    return pixels;
  }
  // The masks come from the screen's default visual, so the channels are right for windows that
  // use it.
  Visual *visual = DefaultVisual(observer, DefaultScreen(observer));
  for (int row = 0; row < height; ++row)
    for (int column = 0; column < width; ++column) {
      const unsigned long pixel = XGetPixel(image, column, row);
      pixels.push_back({Channel(pixel, visual->red_mask),
                        Channel(pixel, visual->green_mask),
                        Channel(pixel, visual->blue_mask)});
    }
  XDestroyImage(image);
  return pixels;
}

bool WindowTest::RunUntil(const std::function<bool()> &done, HWND window,
                          std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  platform::win32::XWindowTarget target;
  for (;;) {
    MSG msg;
    // With a message waiting, the frame handles that one. Otherwise it pumps the window system, so
    // posted messages are worked off one per frame.
    if (window && PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    } else {
      platform::win32::PumpWindowSystemEvents();
    }
    // Checked before the deadline, so the condition is evaluated at least once even with a limit
    // of zero.
    if (done())
      return true;
    if (std::chrono::steady_clock::now() >= deadline)
      return false;
    // Wait for the X server's next event rather than sleeping.
    if (X11() && window && platform::win32::GetXWindowTarget(window, &target)) {
      pollfd fd{ConnectionNumber(target.display), POLLIN, 0};
      // The 10 ms cap lets the condition and the deadline be checked again even when the server
      // stays silent.
      poll(&fd, 1, 10);
    } else if (X11()) {
      // poll ignores a negative descriptor, so this is a plain pause of 1 ms. Headless runs start
      // the next frame at once.
      pollfd none{-1, 0, 0};
      poll(&none, 1, 1);
    }
  }
}

HRESULT Input::Initialize(HWND window) {
  HRESULT hr =
      DirectInput8Create(GetModuleHandleA(nullptr), 0x0800, IID_IDirectInput8A,
                         reinterpret_cast<void **>(&directInput), nullptr);
  if (FAILED(hr))
    return hr;
  // Takes the pointer by reference, so the member itself becomes null and a later Release() passes
  // over it.
  auto drop = [](auto *&object) {
    object->Release();
    object = nullptr;
  };
  hr = directInput->CreateDevice(GUID_SysKeyboard, &keyboard, nullptr);
  if (FAILED(hr)) {
    drop(directInput);
    return hr;
  }
  // Foreground access means that the device delivers input only while the window is in front.
  hr = keyboard->SetCooperativeLevel(window,
                                     DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  // DirectInput needs the data format before a device can be acquired.
  if (SUCCEEDED(hr))
    hr = keyboard->SetDataFormat(&c_dfDIKeyboard);
  if (FAILED(hr)) {
    drop(keyboard);
    drop(directInput);
    return hr;
  }
  // The result is not part of the returned code: acquiring fails while the window is not in the
  // foreground, and the setup still goes on.
  keyboard->Acquire();
  hr = directInput->CreateDevice(GUID_SysMouse, &mouse, nullptr);
  if (FAILED(hr)) {
    drop(keyboard);
    drop(directInput);
    return hr;
  }
  hr =
      mouse->SetCooperativeLevel(window, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND);
  // This format reports the mouse as DIMOUSESTATE2, whose button array the index passed to
  // Person::Button refers to.
  if (SUCCEEDED(hr))
    hr = mouse->SetDataFormat(&c_dfDIMouse2);
  if (FAILED(hr)) {
    drop(mouse);
    drop(keyboard);
    return hr;
  }
  mouse->Acquire();
  return DI_OK;
}

void Input::Release() {
  // The devices go before the DirectInput object that created them.
  for (IUnknown **object : {reinterpret_cast<IUnknown **>(&keyboard),
                            reinterpret_cast<IUnknown **>(&mouse),
                            reinterpret_cast<IUnknown **>(&directInput)}) {
    if (!*object)
      continue;
    // Release returns the remaining count, so this drops references held elsewhere too, and other
    // pointers to the object are dangling afterwards.
    while ((*object)->Release() != 0) {
    }
    *object = nullptr;
  }
}

} // namespace wintest
