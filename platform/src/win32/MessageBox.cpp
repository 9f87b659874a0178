// MessageBox.cpp: message boxes that never block; they go to standard error
// and are recorded for tests.
#include <windows.h>

#include "platform/testing.h"

#include <cstdio>
#include <mutex>

namespace {

// Prints a message box to standard error, appends it to one process-wide log and answers IDOK at
// once. Tests copy or clear that log; its mutex guards all three uses.
struct MessageBoxLog {
  std::mutex mutex;
  std::vector<platform::testing::MessageBoxRecord> records;
};

// Built on first use, so a box shown during static initialisation finds a constructed log.
MessageBoxLog &Log() {
  static MessageBoxLog log;
  return log;
}

} // namespace

int WINAPI MessageBoxA(HWND, LPCSTR lpText, LPCSTR lpCaption, UINT) {
  const char *caption = lpCaption ? lpCaption : "Error";
  const char *text = lpText ? lpText : "";
  std::fprintf(stderr, "[%s] %s\n", caption, text);
  std::fflush(stderr);
  MessageBoxLog &log = Log();
  std::lock_guard lock(log.mutex);
  log.records.push_back({caption, text});
  return IDOK;
}

namespace platform::testing {

std::vector<MessageBoxRecord> RecordedMessageBoxes() {
  MessageBoxLog &log = Log();
  std::lock_guard lock(log.mutex);
  // The copy is made before the guard unlocks.
  return log.records;
}

void ClearMessageBoxes() {
  MessageBoxLog &log = Log();
  std::lock_guard lock(log.mutex);
  log.records.clear();
}

} // namespace platform::testing
