// Logger.cpp: the process-wide logger and its three sinks.
#include "foundation/Logger.h"

#include "foundation/FirstLoggedError.h"

#include <windows.h>

#include <ctime>
#include <iostream>

namespace {

struct SFirstError {
  bool Logged = false;
  std::string Text;
};

SFirstError &FirstError() {
  static SFirstError first;
  return first;
}

SFirstError &FirstWarning() {
  static SFirstError first;
  return first;
}

} // namespace

const std::string &GetFirstLoggedError() { return FirstError().Text; }

const std::string &GetFirstLoggedWarning() { return FirstWarning().Text; }

void ForgetFirstLoggedWarning() { FirstWarning() = SFirstError(); }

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
  if (level >= 2 && !FirstError().Logged)
    FirstError() = SFirstError{true, text};
  if (level == 1 && !FirstWarning().Logged)
    FirstWarning() = SFirstError{true, text};
  if (m_pLogFile && level >= nFileThreshold) {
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
  FirstError() = SFirstError();
  FirstWarning() = SFirstError();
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
  LogMessage("Log file created on " + std::string(buffer, length) + ".");
  return true;
}

CLogger &GetLogger() {
  static CLogger logger;
  return logger;
}
