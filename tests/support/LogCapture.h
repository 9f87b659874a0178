// LogCapture.h: captures what the process logger writes during a test: the
// lines of its log file and the message boxes it showed.
#ifndef GV_TESTS_SUPPORT_LOGCAPTURE_H
#define GV_TESTS_SUPPORT_LOGCAPTURE_H

#include "tests/support/TempDir.h"

#include "platform/testing.h"

#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Opens the process logger's file as "LogFile.txt" in a temporary directory
// and clears the recorded message boxes. The thresholds of the logger are
// restored when the capture ends.
class LogCapture {
public:
  explicit LogCapture(const TempDir &dir,
                      const std::string &fileName = "LogFile.txt");
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // Whether the logger opened the file.
  bool Opened() const { return m_opened; }
  const std::string &FilePath() const { return m_path; }

  // Every line of the log file, header included, without line ends.
  std::vector<std::string> Lines() const;
  // The lines after the header line.
  std::vector<std::string> Messages() const;
  // The message boxes shown since the capture began, oldest first.
  std::vector<platform::testing::MessageBoxRecord> Boxes() const;

  // True for a header line "Log file created on <date and time>.".
  static bool IsHeaderLine(const std::string &line);

private:
  std::string m_path;
  bool m_opened = false;
  int m_messageBoxThreshold;
  int m_fileThreshold;
  int m_consoleThreshold;
};

// How often `part` occurs in `text`, overlapping occurrences included.
std::size_t CountOccurrences(const std::string &text, const std::string &part);

// Fixture: a temporary working directory with the log captured in it.
class LogCaptureTest : public TempDirTest {
protected:
  void SetUp() override;
  void TearDown() override;
  LogCapture &Log() { return *m_capture; }

private:
  std::unique_ptr<LogCapture> m_capture;
};

} // namespace testsupport

#endif
