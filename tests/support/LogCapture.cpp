// LogCapture.cpp: opening the logger's file in a temporary directory and
// reading back what was logged.
#include "tests/support/LogCapture.h"

#include "foundation/Logger.h"

#include <fstream>

namespace testsupport {

// Points the process-wide logger at a file in a test's temporary directory, then reads that file
// back from disk on each request, so a result covers what has reached the file by then. The
// fixture opens the capture once its directory exists and ends it before the base teardown.
std::size_t CountOccurrences(const std::string &text, const std::string &part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos;
       at = text.find(part, at + 1))
    ++count;
  return count;
}

// The thresholds are copied before the log file is opened, so the destructor puts back the values
// from before the capture.
LogCapture::LogCapture(const TempDir &dir, const std::string &fileName)
    : m_path(dir.File(fileName)),
      m_messageBoxThreshold(GetLogger().nMessageBoxThreshold),
      m_fileThreshold(GetLogger().nFileThreshold),
      m_consoleThreshold(GetLogger().nConsoleThreshold) {
  // Cleared before opening, so a box shown while the file is opened still counts as part of this
  // capture.
  platform::testing::ClearMessageBoxes();
  m_opened = GetLogger().OpenLogFile(m_path);
}

LogCapture::~LogCapture() {
  CLogger &logger = GetLogger();
  logger.nMessageBoxThreshold = m_messageBoxThreshold;
  logger.nFileThreshold = m_fileThreshold;
  logger.nConsoleThreshold = m_consoleThreshold;
}

std::vector<std::string> LogCapture::Lines() const {
  std::vector<std::string> lines;
  std::ifstream file(m_path);
  for (std::string line; std::getline(file, line);)
    lines.push_back(line);
  return lines;
}

std::vector<std::string> LogCapture::Messages() const {
  std::vector<std::string> lines = Lines();
  if (!lines.empty() && IsHeaderLine(lines.front()))
    lines.erase(lines.begin());
  return lines;
}

std::vector<platform::testing::MessageBoxRecord> LogCapture::Boxes() const {
  return platform::testing::RecordedMessageBoxes();
}

bool LogCapture::IsHeaderLine(const std::string &line) {
  static const std::string prefix = "Log file created on ";
  // The prefix has 20 characters, so a header needs at least 22: one character of date and the
  // final period.
  return line.size() > prefix.size() + 1 &&
         line.compare(0, prefix.size(), prefix) == 0 && line.back() == '.';
}

void LogCaptureTest::SetUp() {
  TempDirTest::SetUp();
  m_capture = std::make_unique<LogCapture>(Dir());
}

void LogCaptureTest::TearDown() {
  m_capture.reset();
  TempDirTest::TearDown();
}

} // namespace testsupport
