// WindowSystemChoiceTest.cpp: X11 when DISPLAY names a reachable display,
// headless otherwise.
#include "tests/support/WindowTestSupport.h"

#include "platform/program.h"

#include <cstdlib>
#include <optional>
#include <string>

using namespace wintest;
using platform::testing::WindowSystem;

namespace {

// Sets an environment variable for the scope, or removes it for a null
// value.
class ScopedVariable {
public:
  ScopedVariable(const char *name, const char *value) : m_name(name) {
    if (const char *old = std::getenv(name))
      m_old = old;
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  ~ScopedVariable() {
    if (m_old)
      setenv(m_name.c_str(), m_old->c_str(), 1);
    else
      unsetenv(m_name.c_str());
  }

private:
  std::string m_name;
  std::optional<std::string> m_old;
};

class DisplayVariable : public ScopedVariable {
public:
  explicit DisplayVariable(const char *value)
      : ScopedVariable("DISPLAY", value) {}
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

// A program does not fall back to headless windows: without a display it
// learns why, naming the display, unless it asks for headless windows.
TEST_F(WindowSystemChoice, ProgramDisplayIsOpenedOrNamedInTheReason) {
  ScopedVariable system("GV_WINDOW_SYSTEM", nullptr);
  std::string reason;
  {
    DisplayVariable none(nullptr);
    EXPECT_FALSE(platform::OpenProgramDisplay(&reason));
    EXPECT_EQ(reason.rfind("No X display is named: DISPLAY is not set.", 0), 0u)
        << reason;
  }
  {
    DisplayVariable unreachable(":65001");
    EXPECT_FALSE(platform::OpenProgramDisplay(&reason));
    EXPECT_EQ(reason.rfind("The X display \":65001\" (DISPLAY) cannot be "
                           "opened.",
                           0),
              0u)
        << reason;
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::Headless);
    ScopedVariable headless("GV_WINDOW_SYSTEM", "headless");
    reason.clear();
    EXPECT_TRUE(platform::OpenProgramDisplay(&reason));
    EXPECT_EQ(reason, "");
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::Headless);
  }
  if (X11()) {
    EXPECT_TRUE(platform::OpenProgramDisplay(&reason));
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::X11);
  }
  platform::testing::SelectWindowSystem(WindowSystem::Headless);
}
