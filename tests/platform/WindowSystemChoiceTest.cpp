// WindowSystemChoiceTest.cpp: X11 when DISPLAY names a reachable display,
// headless otherwise.
#include "tests/support/FakeXDisplay.h"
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

// A display whose server answers and refuses (another user's, or one whose
// cookie is missing): the server's words reach no one on standard error
// (libxcb would write them there, and Xlib a line break after them); the
// reason names the display and quotes them.
TEST_F(WindowSystemChoice, ARefusingDisplayIsNamedWithItsWordsOnlyInTheReason) {
  ScopedVariable system("GV_WINDOW_SYSTEM", nullptr);
  const struct {
    const char *Words;
    std::string Refusal;
  } cases[] = {
      {"Authorization required, but no authorization protocol specified\n",
       "refused the connection: authorization (\"Authorization required, but "
       "no authorization protocol specified\"). Run the program with the "
       "display's cookie (XAUTHORITY)"},
      {"Maximum number of clients reached",
       "refused the connection: \"Maximum number of clients reached\". Run "
       "the program on another X display"},
  };
  for (const auto &test : cases) {
    SCOPED_TRACE(test.Words);
    testsupport::CRefusingXServer server(test.Words);
    ASSERT_NE(server.Display(), "");
    DisplayVariable refusing(server.Display().c_str());
    std::string reason;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(platform::OpenProgramDisplay(&reason));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GE(server.Refused(), 1);
    const std::string expected =
        "The X display \"" + server.Display() + "\" (DISPLAY) " + test.Refusal;
    EXPECT_EQ(reason.rfind(expected, 0), 0u) << reason;
    EXPECT_EQ(platform::testing::ActiveWindowSystem(), WindowSystem::Headless);
  }
  platform::testing::SelectWindowSystem(WindowSystem::Headless);
}
