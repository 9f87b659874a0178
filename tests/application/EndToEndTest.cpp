// EndToEndTest.cpp: the default engine's shape on the fake device, run as a
// person uses it: Escape pressed from another X client ends the run, and in
// a second run the window's close box does. Built once headless, where the
// testing API acts as the person, and once for the Xvfb server, where the
// run also ends when another client destroys the window or the server
// closes the connection.
#include "tests/application/RenderTreeSupport.h"
#include "tests/support/WindowTestSupport.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace {

bool InputAcquired() {
  const auto devices = platform::testing::InputDevices();
  return devices.size() == 2 &&
         std::all_of(devices.begin(), devices.end(),
                     [](const auto &device) { return device.acquired; });
}

class ApplicationEndToEnd : public wintest::WindowTest {
protected:
  // Under X11 a frame leaves the server time to deliver events.
  void Pace() {
    if (X11())
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
};

TEST_F(ApplicationEndToEnd, EscapeAndTheCloseBoxEndTheRun) {
  apptest::SRenderTree tree;
  auto *application = tree.ApplicationContext();
  ASSERT_TRUE(application);
  ASSERT_EQ(application->GetState(), ORVCS_REGISTERED);
  application->nFrameCap = X11() ? 2500 : 100;
  HWND window = tree.WindowHandle();
  ASSERT_TRUE(window);

  // An 800 x 600 window; under X11 a real one.
  const platform::testing::WindowInfo info = Info(window);
  EXPECT_EQ(info.clientRect.right - info.clientRect.left, 800);
  EXPECT_EQ(info.clientRect.bottom - info.clientRect.top, 600);
  if (X11()) {
    ASSERT_NE(info.xWindow, 0u);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(Observer(), info.xWindow, &attributes));
    EXPECT_EQ(attributes.width, 800);
    EXPECT_EQ(attributes.height, 600);
  }

  // Escape, once the devices are acquired.
  const wintest::TestKey escape{DIK_ESCAPE, XK_Escape, "Escape"};
  person().PointInto(window);
  person().GiveFocus(window);
  bool pressed = false;
  application->BeforeStep = [&](int) {
    if (!pressed && InputAcquired()) {
      person().Key(escape, true);
      pressed = true;
    }
    Pace();
  };
  application->Run();
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(application->bEscaped);
  EXPECT_FALSE(application->bCapped);
  EXPECT_FALSE(application->IsQuitRequested());
  person().Key(escape, false);
  const int firstRun = application->nSteps;
  EXPECT_GT(tree.Workloads[0]->nExecute, 0);

  // The close box: WM_DELETE_WINDOW, WM_CLOSE, the window destroyed, the
  // close callback ends the run.
  application->nSteps = 0;
  application->bEscaped = false;
  application->BeforeStep = [&](int step) {
    if (step == 3)
      person().Close(window);
    Pace();
  };
  application->Run();
  EXPECT_TRUE(application->IsQuitRequested());
  EXPECT_FALSE(application->bEscaped);
  EXPECT_FALSE(application->bCapped);
  platform::testing::WindowInfo gone;
  EXPECT_FALSE(platform::testing::FindWindowInfo(window, &gone));
  const std::vector<std::string> &calls = tree.DeviceContext()->Calls;
  EXPECT_GE(std::count(calls.begin(), calls.end(), "Present"),
            firstRun + application->nSteps);
}

#ifdef GV_X11_TESTS

// Another client destroys the window (as `xdotool windowclose` does), or the
// server closes the connection (XKillClient here, as when it ends): the
// window handles WM_DESTROY and the run ends with its reason and status 0;
// only the lost connection writes its line on standard error.
TEST_F(ApplicationEndToEnd,
       AWindowDestroyedFromOutsideEndsTheRunWithItsReason) {
  struct SCase {
    const char *name;
    std::function<void(Display *, unsigned long)> act;
    bool lost;
  };
  const SCase cases[] = {
      {"XDestroyWindow",
       [](Display *observer, unsigned long window) {
         XDestroyWindow(observer, window);
       },
       false},
      {"XKillClient",
       [](Display *observer, unsigned long window) {
         XKillClient(observer, window);
       },
       true},
  };
  for (const SCase &c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh display connection for each case.
    ASSERT_TRUE(platform::testing::SelectWindowSystem(
        platform::testing::WindowSystem::X11));
    apptest::SRenderTree tree;
    auto *application = tree.ApplicationContext();
    ASSERT_TRUE(application);
    ASSERT_EQ(application->GetState(), ORVCS_REGISTERED);
    application->nFrameCap = 2500;
    HWND window = tree.WindowHandle();
    ASSERT_TRUE(window);
    const unsigned long xWindow = Info(window).xWindow;
    ASSERT_NE(xWindow, 0u);
    application->BeforeStep = [&](int step) {
      if (step == 3) {
        c.act(Observer(), xWindow);
        XSync(Observer(), False);
      }
      Pace();
    };
    ::testing::internal::CaptureStderr();
    application->Run();
    const std::string error = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(application->IsQuitRequested());
    EXPECT_FALSE(application->bCapped);
    EXPECT_EQ(application->GetExitStatus(), 0);
    EXPECT_EQ(application->GetEndReason(),
              "the window at /Engine/Window was destroyed: it received "
              "WM_DESTROY without WM_CLOSE");
    platform::testing::WindowInfo gone;
    EXPECT_FALSE(platform::testing::FindWindowInfo(window, &gone));
    EXPECT_EQ(error.find("The connection to the X display") == 0, c.lost)
        << error;
  }
}

#endif

} // namespace
