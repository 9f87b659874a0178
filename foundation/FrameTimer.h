// FrameTimer.h: frame rate and mean frame time over a ring of the last 20
// performance-counter stamps.
#ifndef GV_FOUNDATION_FRAMETIMER_H
#define GV_FOUNDATION_FRAMETIMER_H

#include <cstdint>
#include <vector>

// One stamp is recorded per frame; the queries use the newest stamp, the
// oldest one still in the ring and the number of intervals between them.
// Main thread only.
class CFrameTimer {
public:
  // Reads the counter frequency and the start stamp.
  CFrameTimer();

  // Stores the current counter value as the newest stamp.
  void RecordFrame();

  // Intervals per second; 30 before two frames, or when the newest stamp
  // is not later than the oldest.
  float GetFramesPerSecond() const;

  // The mean frame time in seconds times the scale; 0.033333 (unscaled)
  // before two frames.
  float GetAverageFrameTime(float scale) const;

  // Counter ticks per second, and the counter value at construction.
  std::int64_t GetFrequency() const { return m_nFrequency; }
  std::int64_t GetStart() const { return m_nStart; }

private:
  // Newest and oldest stamp and the number of intervals between them; only
  // meaningful from two frames on.
  void GetSpan(std::int64_t &newest, std::int64_t &oldest,
               std::uint32_t &intervals) const;

  std::uint32_t m_nCapacity = 20;
  std::vector<std::int64_t> m_vStamps;
  std::uint32_t m_iNext = 0;  // slot of the next stamp
  std::uint32_t m_nCount = 0; // stamps recorded, also past the capacity
  std::int64_t m_nFrequency = 0;
  std::int64_t m_nStart = 0;
};

// The process-wide frame timer, created on first use.
CFrameTimer &GetFrameTimer();

#endif
