// Logger.h: the process-wide logger that sends messages by level to the log
// file, to message boxes and to the console.
#ifndef GV_FOUNDATION_LOGGER_H
#define GV_FOUNDATION_LOGGER_H

#include <cstdio>
#include <filesystem>
#include <string>

// Levels: 0 plain message, 1 warning, 2 error. Each sink has a threshold; a
// message reaches a sink when its level is at least that threshold. All
// calls come from the main thread; nothing is locked.
class CLogger {
public:
  CLogger();
  ~CLogger();
  CLogger(const CLogger &) = delete;
  CLogger &operator=(const CLogger &) = delete;

  // Writes one message to every sink whose threshold the level reaches, in
  // the order file, message box, console. The text is never read as a
  // format. Returns after the message box, if any, was closed.
  void Log(const std::string &levelWord, int level, const std::string &text);
  void LogMessage(const std::string &text);
  void LogWarning(const std::string &text);
  void LogError(const std::string &text);

  // Closes the open log file, if any, and opens (truncating) the file at the
  // path, then writes the header line "Log file created on <%c time>.".
  // A file that cannot be opened is reported by false and, when the
  // message-box threshold lets errors through, in an error message box;
  // messages then skip the file until a later open succeeds.
  bool OpenLogFile(const std::filesystem::path &path);

  // Thresholds, set freely by callers. The defaults show warnings and errors
  // in message boxes, write everything to the file and nothing to the
  // console (no level reaches 3).
  int nMessageBoxThreshold = 1;
  int nFileThreshold = 0;
  int nConsoleThreshold = 3;

private:
  void CloseLogFile();

  std::FILE *m_pLogFile = nullptr;
};

// The single logger, created on first use and closed at process exit.
CLogger &GetLogger();

#endif
