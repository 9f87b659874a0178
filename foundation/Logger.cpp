// Logger.cpp: the process-wide logger and its three sinks.
#include "foundation/Logger.h"

#include "foundation/FirstLoggedError.h"

#include "platform/waithook.h"

#include <windows.h>

#include <algorithm>
#include <ctime>
#include <iostream>
#include <utility>

namespace {

// Sends messages by level to the log file, message boxes and the console, and keeps process-wide
// records of errors and warnings for callers to query. Log updates the records before it looks at
// any threshold, so a message that reaches no sink still counts. The records live outside CLogger
// in function-local statics; OpenLogFile clears them all except the notice depth, which belongs to
// the living CNoticeScope objects.
struct SFirstError {
  bool Logged = false;
  std::string Text;
};

// Built on the first call, so a message logged during static initialization finds it ready.
SFirstError &FirstError() {
  static SFirstError first;
  return first;
}

SFirstError &FirstWarning() {
  static SFirstError first;
  return first;
}

SFirstError &LastWarning() {
  static SFirstError last;
  return last;
}

std::size_t &WarningCount() {
  static std::size_t count = 0;
  return count;
}

unsigned &NoticeDepth() {
  static unsigned depth = 0;
  return depth;
}

std::size_t &CompilationsLeft() {
  static std::size_t count = 0;
  return count;
}

} // namespace

// Scopes may nest because the depth is counted. While one lives, a warning cannot become the first
// warning, but it still changes the last warning and the count.
CNoticeScope::CNoticeScope() { ++NoticeDepth(); }

CNoticeScope::~CNoticeScope() { --NoticeDepth(); }

// Refers to the live record, so the text changes with the next warning; copy it to keep it.
const std::string &GetLastLoggedWarning() { return LastWarning().Text; }

std::size_t CountLoggedWarnings() { return WarningCount(); }

const std::string &GetFirstLoggedError() { return FirstError().Text; }

const std::string &GetFirstLoggedWarning() { return FirstWarning().Text; }

void ForgetFirstLoggedWarning() { FirstWarning() = SFirstError(); }

std::size_t TakeCompilationsLeftAtTheEnd() {
  return std::exchange(CompilationsLeft(), 0);
}

CLogger::CLogger() = default;

CLogger::~CLogger() { CloseLogFile(); }

void CLogger::CloseLogFile() {
  if (m_pLogFile) {
    std::fclose(m_pLogFile);
    m_pLogFile = nullptr;
  }
}

void CLogger::Log(const std::string &levelWord, int level,
                  const std::string &text) {
  // A compilation given up at the end: many come at once, each saying the
  // same; the ending tells how many.
  if (level == 1 &&
      (text.find(platform::kCompilationLeftAtTheEnd) != std::string::npos ||
       text.find(platform::kDecodingLeftAtTheEnd) != std::string::npos)) {
    ++CompilationsLeft();
    return;
  }
  // Logged, not the text, marks the record as taken, so an error with an empty text also counts as
  // the first.
  if (level >= 2 && !FirstError().Logged)
    FirstError() = SFirstError{true, text};
  if (level == 1 && !FirstWarning().Logged && NoticeDepth() == 0)
    FirstWarning() = SFirstError{true, text};
  if (level == 1) {
    LastWarning() = SFirstError{true, text};
    ++WarningCount();
  }
  if (m_pLogFile && level >= nFileThreshold) {
    // An error line reads "** Error: text", a warning "* Warning: text", a plain message just
    // "text".
    if (!levelWord.empty() && level != 0) {
      if (level == 2)
        std::fputs("** ", m_pLogFile);
      else if (level == 1)
        std::fputs("* ", m_pLogFile);
      std::fwrite(levelWord.data(), 1, levelWord.size(), m_pLogFile);
      std::fputs(": ", m_pLogFile);
    }
    std::fwrite(text.data(), 1, text.size(), m_pLogFile);
    std::fputc('\n', m_pLogFile);
    // Flushed for each message, so the line is in the file before a message box blocks or the
    // process dies.
    std::fflush(m_pLogFile);
  }
  if (level >= nMessageBoxThreshold)
    MessageBoxA(nullptr, text.c_str(), levelWord.c_str(), MB_OK);
  if (level >= nConsoleThreshold) {
    if (!levelWord.empty())
      std::cout << levelWord << ": ";
    std::cout << text << std::endl;
  }
}

void CLogger::LogMessage(const std::string &text) { Log("", 0, text); }

void CLogger::LogWarning(const std::string &text) { Log("Warning", 1, text); }

void CLogger::LogError(const std::string &text) { Log("Error", 2, text); }

bool CLogger::OpenLogFile(const std::filesystem::path &path) {
  CloseLogFile();
  // Cleared before the open, so the old records are gone even when the open fails.
  FirstError() = SFirstError();
  FirstWarning() = SFirstError();
  LastWarning() = SFirstError();
  WarningCount() = 0;
  CompilationsLeft() = 0;
  m_pLogFile = std::fopen(path.string().c_str(), "w");
  if (!m_pLogFile) {
    if (nMessageBoxThreshold <= 2)
      MessageBoxA(nullptr, "Failed to open a log file.", "Error", MB_OK);
    return false;
  }
  std::time_t now = std::time(nullptr);
  const std::tm *local = std::localtime(&now);
  if (!local)
    return true;
  char buffer[512];
  std::size_t length = std::strftime(buffer, sizeof(buffer), "%c", local);
  // Goes through Log at level 0, so an nFileThreshold above 0 leaves the header out of the file.
  LogMessage("Log file created on " + std::string(buffer, length) + ".");
  return true;
}

CLogger &GetLogger() {
  static CLogger logger;
  return logger;
}

std::string OneLine(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// Keeps the line just before the last marker and all that follows it: "A\nB\nReason: C" gives "B
// C".
std::string InnermostCause(const std::string &warning) {
  // A causal exception's chain is written outermost first, each cause a
  // line, its reason (perhaps of several lines) after "Reason: ".
  const std::string marker = "\nReason: ";
  std::string text = warning;
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  const std::size_t reason = text.rfind(marker);
  if (reason == std::string::npos)
    return OneLine(text);
  // With the marker at position 0, rfind finds the marker's own newline; the line >= reason test
  // then sets the start to 0.
  const std::size_t line = text.rfind('\n', reason == 0 ? 0 : reason - 1);
  const std::size_t start =
      line == std::string::npos || line >= reason ? 0 : line + 1;
  return OneLine(text.substr(start, reason - start) + " " +
                 text.substr(reason + marker.size()));
}
