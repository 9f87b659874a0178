// LogCausesEndToEndTest.cpp: an error raised three layers down reaches the
// log file as one error line followed by its chain of causes.
#include "foundation/CausalException.h"
#include "foundation/Logger.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

namespace {

// The second argument is the reason, which the log shows as a "Reason:" line under its message.
void ReadSettings() {
  throw CCausalException("Failed to read the value of the setting Width.",
                         "The text abc is not a number.");
}

void LoadConfiguration() {
  try {
    ReadSettings();
  } catch (CCausalException &e) {
    // The catch is by reference, so the cause is added to the exception in flight and the bare
    // throw passes that same object on. A copy would lose the added cause. An empty reason yields
    // no "Reason:" line.
    e.AddCause("Failed to load the configuration file Settings.cfg.", "");
    throw;
  }
}

void CompileApplication() {
  try {
    LoadConfiguration();
  } catch (CCausalException &e) {
    e.AddCause("Failed to compile the application context at /Engine/App.",
               "The configuration is missing.");
    throw;
  }
}

void RunStep() {
  try {
    CompileApplication();
  } catch (CCausalException &e) {
    e.AddCause("Failed to run the frame step.", "");
    throw;
  }
}

class LogCausesEndToEnd : public testsupport::LogCaptureTest {};

TEST_F(LogCausesEndToEnd, ChainIsLoggedOutermostFirst) {
  // At this threshold errors open a message box and warnings do not, so the one error must give
  // one box.
  GetLogger().nMessageBoxThreshold = 2;
  try {
    RunStep();
    FAIL() << "no exception";
  } catch (CCausalException &e) {
    GetLogger().LogError("Failed to run the test step. The exception is:\n" +
                         e.FormatCauses());
  }

  const auto lines = Log().Lines();
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(testsupport::LogCapture::IsHeaderLine(lines[0])) << lines[0];
  // Causes come out in the reverse of the order they were added, and only the first line carries
  // the error prefix. The last entry is the blank line after the chain.
  const std::vector<std::string> expected = {
      "** Error: Failed to run the test step. The exception is:",
      "Failed to run the frame step.",
      "Failed to compile the application context at /Engine/App.",
      "Reason: The configuration is missing.",
      "Failed to load the configuration file Settings.cfg.",
      "Failed to read the value of the setting Width.",
      "Reason: The text abc is not a number.",
      "",
  };
  EXPECT_EQ(Log().Messages(), expected);

  const auto boxes = Log().Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  // Searching backwards from position 0 can match only at the start, so this tests a prefix. The
  // box text comes without the "** Error: " of the file, as its caption says it.
  EXPECT_EQ(boxes[0].text.rfind("Failed to run the test step.", 0), 0u);
}

} // namespace
