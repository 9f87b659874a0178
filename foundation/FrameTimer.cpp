// FrameTimer.cpp: the ring of frame stamps and the rates computed from it.
#include "foundation/FrameTimer.h"

#include <windows.h>

namespace {

// Measures frame rate and mean frame time from performance-counter stamps held in a ring.
// RecordFrame fills the ring; both queries first make sure that two frames exist and then let
// GetSpan pick the ends of the span. Values stay in counter ticks until the frequency converts
// them.
std::int64_t ReadCounter() {
  LARGE_INTEGER value{};
  QueryPerformanceCounter(&value);
  return value.QuadPart;
}

} // namespace

CFrameTimer::CFrameTimer() : m_vStamps(m_nCapacity, 0) {
  LARGE_INTEGER frequency{};
  QueryPerformanceFrequency(&frequency);
  m_nFrequency = frequency.QuadPart;
  m_nStart = ReadCounter();
}

void CFrameTimer::RecordFrame() {
  m_vStamps[m_iNext] = ReadCounter();
  m_iNext = m_iNext + 1 == m_nCapacity ? 0 : m_iNext + 1;
  ++m_nCount;
}

void CFrameTimer::GetSpan(std::int64_t &newest, std::int64_t &oldest,
                          std::uint32_t &intervals) const {
  // m_iNext is one past the newest stamp, so at 0 the newest is in the last slot.
  newest = m_vStamps[m_iNext == 0 ? m_nCapacity - 1 : m_iNext - 1];
  // Until the ring is full, slot 0 is the oldest; afterwards it is the slot to be overwritten
  // next. 5 stamps span 4 intervals, a full ring 19.
  if (m_nCount < m_nCapacity) {
    oldest = m_vStamps[0];
    intervals = m_nCount - 1;
  } else {
    oldest = m_vStamps[m_iNext];
    intervals = m_nCapacity - 1;
  }
}

float CFrameTimer::GetFramesPerSecond() const {
  if (m_nCount < 2)
    return 30.0f;
  std::int64_t newest = 0, oldest = 0;
  std::uint32_t intervals = 0;
  GetSpan(newest, oldest, intervals);
  // Equal stamps would give an infinite rate.
  if (newest - oldest <= 0)
    return 30.0f;
  // At 10,000,000 ticks per second, 19 intervals over 3,166,667 ticks give about 60.
  return static_cast<float>(static_cast<double>(intervals) *
                            static_cast<double>(m_nFrequency) /
                            static_cast<double>(newest - oldest));
}

float CFrameTimer::GetAverageFrameTime(float scale) const {
  if (m_nCount < 2)
    return 0.033333f;
  std::int64_t newest = 0, oldest = 0;
  std::uint32_t intervals = 0;
  GetSpan(newest, oldest, intervals);
  // A scale of 1000 gives milliseconds. Equal stamps need no check here, since the span is not the
  // divisor.
  return static_cast<float>(
      static_cast<double>(newest - oldest) * static_cast<double>(scale) /
      (static_cast<double>(intervals) * static_cast<double>(m_nFrequency)));
}

CFrameTimer &GetFrameTimer() {
  static CFrameTimer timer;
  return timer;
}
