// WindowSystemChoiceTest.cpp: X11 when DISPLAY names a reachable display,
// headless otherwise.
#include "tests/support/WindowTestSupport.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace wintest;
using platform::testing::WindowSystem;

namespace {

// Sets DISPLAY for the scope, or removes it for a null value.
class DisplayVariable {
public:
  explicit DisplayVariable(const char *value) {
    if (const char *old = std::getenv("DISPLAY"))
      m_old = old;
    if (value)
      setenv("DISPLAY", value, 1);
    else
      unsetenv("DISPLAY");
  }
  ~DisplayVariable() {
    if (m_old)
      setenv("DISPLAY", m_old->c_str(), 1);
    else
      unsetenv("DISPLAY");
  }

private:
  std::optional<std::string> m_old;
};

} // namespace

using WindowSystemChoice = WindowTest;

TEST_F(WindowSystemChoice, AutomaticFollowsDisplay) {
  {
    DisplayVariable none(nullptr);
    ASSERT_TRUE(platform::testing::SelectWindowSystem(WindowSystem::Automatic));
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::Headless);
    EXPECT_FALSE(platform::testing::SelectWindowSystem(WindowSystem::X11));
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::Headless);
  }
  {
    DisplayVariable unreachable(":65001");
    platform::testing::SelectWindowSystem(WindowSystem::Automatic);
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::Headless);
  }
  if (X11()) {
    platform::testing::SelectWindowSystem(WindowSystem::Automatic);
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::X11);
  }
  // Headless windows work all the same.
  platform::testing::SelectWindowSystem(WindowSystem::Headless);
  RegisterTestClass();
  HWND window = MakeWindow(kStyleSysMenu, 0, 0, 64, 48);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(Info(window).xWindow, 0u);
  EXPECT_EQ(platform::testing::ForegroundWindow(), window);
}
