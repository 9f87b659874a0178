// LoggerTest.cpp: the logger's sinks by threshold and level, and opening
// and re-opening the log file.
#include "foundation/Logger.h"

#include "foundation/FirstLoggedError.h"

#include "tests/support/LogCapture.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using platform::testing::MessageBoxRecord;
using testsupport::LogCapture;
using testsupport::LogCaptureTest;

// Selects the logger method a row calls. Custom goes to Log with its own level word and level,
// which the other three leave unused.
enum class Call { Message, Warning, Error, Custom };

// One call and what it must leave in the three sinks: lines in the file, message boxes and text on
// standard output.
struct LogCase {
  const char *name;
  int box, file, console; // thresholds
  Call call;
  const char *levelWord; // for Call::Custom
  int level;             // for Call::Custom
  const char *text;
  std::vector<std::string> lines;
  std::vector<MessageBoxRecord> boxes;
  std::string stdoutText;
};

// A sink takes a message whose level is at least its threshold, with plain messages at 0, warnings
// at 1 and errors at 2. A box threshold of 2 thus boxes "** Error: x" but not a warning, and 3
// silences a sink for all three. The file marks warnings with one star and errors with two, while
// the console has none. A custom level 5 gets its word without stars; at level 0 the file drops
// the word and the console keeps it. Percent signs must pass through unchanged.
const LogCase kLogCases[] = {
    {"RunningWarning",
     2,
     0,
     3,
     Call::Warning,
     "",
     0,
     "x",
     {"* Warning: x"},
     {},
     ""},
    {"RunningError",
     2,
     0,
     3,
     Call::Error,
     "",
     0,
     "x",
     {"** Error: x"},
     {{"Error", "x"}},
     ""},
    {"RunningMessage", 2, 0, 3, Call::Message, "", 0, "x", {"x"}, {}, ""},
    {"DefaultWarningShowsBox",
     1,
     0,
     3,
     Call::Warning,
     "",
     0,
     "x",
     {"* Warning: x"},
     {{"Warning", "x"}},
     ""},
    {"DefaultMessageShowsNoBox",
     1,
     0,
     3,
     Call::Message,
     "",
     0,
     "x",
     {"x"},
     {},
     ""},
    {"PlainBoxHasEmptyCaption",
     0,
     0,
     3,
     Call::Message,
     "",
     0,
     "x",
     {"x"},
     {{"", "x"}},
     ""},
    {"ConsolePlainMessage",
     3,
     0,
     0,
     Call::Message,
     "",
     0,
     "x",
     {"x"},
     {},
     "x\n"},
    {"ConsoleWarningWithoutStars",
     3,
     0,
     0,
     Call::Warning,
     "",
     0,
     "x",
     {"* Warning: x"},
     {},
     "Warning: x\n"},
    {"FileThresholdSkipsWarning",
     3,
     2,
     3,
     Call::Warning,
     "",
     0,
     "x",
     {},
     {},
     ""},
    {"FileThresholdKeepsError",
     3,
     2,
     3,
     Call::Error,
     "",
     0,
     "x",
     {"** Error: x"},
     {},
     ""},
    {"FormatTextUnchanged",
     2,
     0,
     3,
     Call::Error,
     "",
     0,
     "%s %d 100%",
     {"** Error: %s %d 100%"},
     {{"Error", "%s %d 100%"}},
     ""},
    {"OtherLevelHasNoStars",
     9,
     0,
     9,
     Call::Custom,
     "Note",
     5,
     "x",
     {"Note: x"},
     {},
     ""},
    {"LevelZeroDropsLevelWordInFile",
     9,
     0,
     0,
     Call::Custom,
     "Note",
     0,
     "x",
     {"x"},
     {},
     "Note: x\n"},
    {"NegativeLevelBelowThresholds",
     0,
     0,
     0,
     Call::Custom,
     "",
     -1,
     "x",
     {},
     {},
     ""},
};

// Combines the capture fixture, which supplies the log file and the recorded boxes, with access to
// the table row.
class LoggerCases : public LogCaptureTest,
                    public ::testing::WithParamInterface<LogCase> {};

TEST_P(LoggerCases, ReachesSinksByThreshold) {
  const LogCase &c = GetParam();
  // Without an open file the expected lines could not appear, so the case stops here instead of
  // failing on each of them.
  ASSERT_TRUE(Log().Opened());
  CLogger &logger = GetLogger();
  // The logger is shared by the whole process, so a case sets all three thresholds and depends on
  // none left by an earlier one.
  logger.nMessageBoxThreshold = c.box;
  logger.nFileThreshold = c.file;
  logger.nConsoleThreshold = c.console;

  ::testing::internal::CaptureStdout();
  switch (c.call) {
  case Call::Message:
    logger.LogMessage(c.text);
    break;
  case Call::Warning:
    logger.LogWarning(c.text);
    break;
  case Call::Error:
    logger.LogError(c.text);
    break;
  case Call::Custom:
    logger.Log(c.levelWord, c.level, c.text);
    break;
  }
  // Fetching the text also ends the capture. It comes before the other checks so that their
  // failure messages reach the real standard output.
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.stdoutText);

  EXPECT_EQ(Log().Messages(), c.lines);
  const auto boxes = Log().Boxes();
  // Fatal, because the loop below indexes both lists with the same counter.
  ASSERT_EQ(boxes.size(), c.boxes.size());
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_EQ(boxes[i].caption, c.boxes[i].caption);
    EXPECT_EQ(boxes[i].text, c.boxes[i].text);
  }
}

INSTANTIATE_TEST_SUITE_P(Logger, LoggerCases, ::testing::ValuesIn(kLogCases),
                         [](const ::testing::TestParamInfo<LogCase> &info) {
                           // The row's name becomes part of the test name, so a new row needs a
                           // unique one made of letters and digits.
                           return std::string(info.param.name);
                         });

// Supplies only a temporary directory. The tests create their own LogCapture, since the moment the
// file is opened is part of what they check.
class LoggerFile : public testsupport::TempDirTest {};

// Line ends are stripped, and a final one adds no empty entry. A file that cannot be opened gives
// an empty list, which the size checks of the caller catch.
std::vector<std::string> ReadLines(const std::string &path) {
  std::vector<std::string> lines;
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  return lines;
}

TEST_F(LoggerFile, OpenWritesHeaderAndEarlierMessagesAreLost) {
  // No capture has opened a file for this test yet. The message must not be kept for later, so the
  // file ends up with two lines, the header and "after".
  GetLogger().LogMessage("before any file");
  LogCapture capture(Dir());
  ASSERT_TRUE(capture.Opened());
  GetLogger().LogMessage("after");
  const auto lines = capture.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(LogCapture::IsHeaderLine(lines[0])) << lines[0];
  EXPECT_EQ(lines[1], "after");
}

TEST_F(LoggerFile, ReopenClosesFirstAndTruncatesSecond) {
  const std::string second = Dir().File("Second.txt");
  {
    // The inner scope closes the stream, so the old content is on disk before the logger opens the
    // same path.
    std::ofstream old(second);
    old << "old content\nmore\n";
  }
  LogCapture capture(Dir());
  GetLogger().LogMessage("one");
  ASSERT_TRUE(GetLogger().OpenLogFile(second));
  GetLogger().LogMessage("two");

  // The first file must hold only its header and "one": once the second is open, nothing more goes
  // to it.
  const auto first = capture.Lines();
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1], "one");
  // The logger still has this file open, so finding "two" means the line was written out without
  // waiting for a close. The old content must be gone, leaving the header as the first line.
  const auto lines = ReadLines(second);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_TRUE(LogCapture::IsHeaderLine(lines[0])) << lines[0];
  EXPECT_EQ(lines[1], "two");
}

TEST_F(LoggerFile, UnopenablePathReportsAndDropsTheFileSink) {
  LogCapture capture(Dir());
  GetLogger().LogMessage("kept");
  // The directory "missing" is not created, so the file cannot be opened. The failed attempt must
  // not fall back to the earlier file, which is why "dropped" appears nowhere.
  EXPECT_FALSE(GetLogger().OpenLogFile(Dir().File("missing/LogFile.txt")));
  GetLogger().LogMessage("dropped");

  const auto boxes = capture.Boxes();
  // The only box is the report of the failed opening; the two plain messages raise none.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Error");
  EXPECT_EQ(boxes[0].text, "Failed to open a log file.");
  EXPECT_EQ(capture.Messages(), std::vector<std::string>{"kept"});
}

// Work given up because the program is ending comes in bulk, each saying
// the same: counted for one line at the end, never written one by one.
TEST_F(LoggerFile, WorkLeftAtTheEndIsCountedNotWritten) {
  struct SCase {
    bool Warning;
    const char *Text;
    bool Written;
  };
  // The first two rows are warnings that speak of the program ending, and are held back. The third
  // is a warning without that phrase and the fourth has the phrase but is a plain message, so both
  // must be written: phrase and level have to meet.
  const SCase cases[] = {
      {true,
       "Failed to compile the context at path /A.\nReason: Shader.fx: error: "
       "the shader was not compiled: the program is ending\n",
       false},
      {true,
       "Failed to compile the context at path /B.\nReason: The image file "
       "\"Wood.png\" provided by the context at /B/File was not decoded: the "
       "program is ending.\n",
       false},
      {true, "The texture at /C is drawn with a plain white stand-in.", true},
      {false, "2 compilations were left: the program is ending.", true},
  };
  LogCapture capture(Dir());
  std::vector<std::string> written;
  for (const SCase &c : cases) {
    if (c.Warning)
      GetLogger().LogWarning(c.Text);
    else
      GetLogger().LogMessage(c.Text);
    // Builds the expected lines in logging order, with the star prefix the file gives to warnings.
    if (c.Written)
      written.push_back(std::string(c.Warning ? "* Warning: " : "") + c.Text);
  }
  EXPECT_EQ(capture.Messages(), written);
  // The two held-back warnings show up in this count and not in the count of logged warnings,
  // which expects only the one about the texture.
  EXPECT_EQ(TakeCompilationsLeftAtTheEnd(), 2u);
  EXPECT_EQ(CountLoggedWarnings(), 1u);
}

} // namespace
