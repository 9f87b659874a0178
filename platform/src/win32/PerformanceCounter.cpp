// PerformanceCounter.cpp: the high-resolution counter, on CLOCK_MONOTONIC or
// on a manual clock that tests drive.
#include <windows.h>

#include "platform/testing.h"

#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

// Serves the performance counter either from CLOCK_MONOTONIC in nanoseconds or from a manual
// counter and frequency, chosen by one atomic flag. The message wait follows the same flag: on the
// real clock it sleeps, on the manual clock it advances the counter instead.
std::atomic<bool> g_manual{false};
std::atomic<std::int64_t> g_manualCounter{0};
std::atomic<std::int64_t> g_manualFrequency{1000000000};

} // namespace

BOOL WINAPI QueryPerformanceCounter(LARGE_INTEGER *lpPerformanceCount) {
  if (!lpPerformanceCount)
    return FALSE;
  if (g_manual) {
    lpPerformanceCount->QuadPart = g_manualCounter;
    return TRUE;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Nanoseconds since the clock's start: 2 s and 5 ns give 2000000005, matching the reported
  // frequency of 1000000000.
  lpPerformanceCount->QuadPart =
      static_cast<LONGLONG>(now.tv_sec) * 1000000000LL + now.tv_nsec;
  return TRUE;
}

BOOL WINAPI QueryPerformanceFrequency(LARGE_INTEGER *lpFrequency) {
  if (!lpFrequency)
    return FALSE;
  lpFrequency->QuadPart = g_manual ? g_manualFrequency.load() : 1000000000LL;
  return TRUE;
}

DWORD WINAPI MsgWaitForMultipleObjects(DWORD nCount, const HANDLE *pHandles,
                                       BOOL /*fWaitAll*/, DWORD dwMilliseconds,
                                       DWORD /*dwWakeMask*/) {
  // Only the wait for messages alone is supported; handles are refused.
  if (nCount != 0 || pHandles)
    return WAIT_FAILED;
  MSG message{};
  if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
    return WAIT_OBJECT_0 + nCount;
  if (g_manual) {
    // At 1000000000 ticks per second a wait of 5 ms adds 5000000 ticks. Multiplying before
    // dividing keeps the fraction of a second. An infinite wait leaves the clock alone and still
    // returns.
    if (dwMilliseconds != INFINITE)
      g_manualCounter +=
          static_cast<std::int64_t>(dwMilliseconds) * g_manualFrequency / 1000;
    return WAIT_TIMEOUT;
  }
  using namespace std::chrono;
  // For INFINITE this time is not consulted. A timeout of 0 ends the loop before its first sleep.
  const auto due = steady_clock::now() + milliseconds(dwMilliseconds);
  // Sleeps in short steps so that posted messages and input wake it early.
  while (dwMilliseconds == INFINITE || steady_clock::now() < due) {
    std::this_thread::sleep_for(milliseconds(1));
    if (PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE))
      return WAIT_OBJECT_0 + nCount;
  }
  return WAIT_TIMEOUT;
}

namespace platform::testing {

// The flag is set last, so a thread that sees it change also sees the reset counter and frequency.
void UseManualClock() {
  g_manualCounter = 0;
  g_manualFrequency = 1000000000;
  g_manual = true;
}

void UseRealClock() { g_manual = false; }

void SetManualCounter(std::int64_t value) { g_manualCounter = value; }

void AdvanceManualCounter(std::int64_t ticks) { g_manualCounter += ticks; }

void SetManualFrequency(std::int64_t frequency) {
  g_manualFrequency = frequency;
}

} // namespace platform::testing
