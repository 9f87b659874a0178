// FrameTimerTest.cpp: frame rate and mean frame time on the manual clock.
#include "foundation/FrameTimer.h"

#include "platform/testing.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::int64_t kMillisecond = 1000000; // ticks at 1 GHz

// The manual clock makes elapsed time only what a test adds, so rates come out the same on any
// machine. TearDown puts the real clock back so that a later test in the same process does not
// inherit a stopped one.
class FrameTimerTest : public ::testing::Test {
protected:
  void SetUp() override { platform::testing::UseManualClock(); }
  void TearDown() override { platform::testing::UseRealClock(); }

  // Records one frame after each gap (in milliseconds).
  static void Record(CFrameTimer &timer, const std::vector<int> &gaps) {
    // The gap passes before its frame is stamped, so the first gap precedes the first stamp and
    // forms no interval: {10, 10, 10} gives three stamps but two intervals.
    for (int gap : gaps) {
      platform::testing::AdvanceManualCounter(gap * kMillisecond);
      timer.RecordFrame();
    }
  }
};

TEST_F(FrameTimerTest, FrequencyAndStartComeFromTheCounter) {
  // Both values are set before the timer is constructed, because the getters are expected to
  // return what the counter held at that moment.
  platform::testing::SetManualCounter(12345);
  platform::testing::SetManualFrequency(1000);
  CFrameTimer timer;
  EXPECT_EQ(timer.GetFrequency(), 1000);
  EXPECT_EQ(timer.GetStart(), 12345);
}

TEST_F(FrameTimerTest, FixedValuesBeforeTwoFrames) {
  CFrameTimer timer;
  // The passes check zero frames and then one; the frame recorded at the end of the second pass is
  // not read.
  for (int frames = 0; frames < 2; ++frames) {
    EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), 30.0f);
    EXPECT_FLOAT_EQ(timer.GetAverageFrameTime(1.0f), 0.033333f);
    EXPECT_FLOAT_EQ(timer.GetAverageFrameTime(1000.0f), 0.033333f);
    Record(timer, {10});
  }
}

TEST_F(FrameTimerTest, RatesOverTheRing) {
  struct Case {
    const char *name;
    std::vector<int> gaps;
    float fps, frameTimeMs;
  };
  std::vector<int> fiveFastThenSlow(5, 1);
  // Appends twenty gaps of 10 behind the five of 1. The last 20 stamps then span 19 intervals of
  // 10 ms, which gives 100 frames per second.
  fiveFastThenSlow.resize(25, 10);
  std::vector<int> twentyFiveSlowOneFast(25, 10);
  twentyFiveSlowOneFast.push_back(1);
  const Case cases[] = {
      {"three frames 10 ms apart", {10, 10, 10}, 100.0f, 10.0f},
      {"first gaps fall out of the ring", fiveFastThenSlow, 100.0f, 10.0f},
      // 19 intervals over 18 * 10 ms + 1 ms.
      {"newest interval counts", twentyFiveSlowOneFast, 19000.0f / 181.0f,
       181.0f / 19.0f},
      {"exactly twenty frames", std::vector<int>(20, 5), 200.0f, 5.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    platform::testing::SetManualCounter(0);
    CFrameTimer timer;
    Record(timer, c.gaps);
    EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), c.fps);
    EXPECT_FLOAT_EQ(timer.GetAverageFrameTime(1000.0f), c.frameTimeMs);
    // The argument sets the unit: an average of 10 ms is 10 for 1000 units per second and 0.3 for
    // 30.
    EXPECT_FLOAT_EQ(timer.GetAverageFrameTime(30.0f),
                    c.frameTimeMs * 30.0f / 1000.0f);
  }
}

TEST_F(FrameTimerTest, EqualStampsGiveThirtyFramesPerSecond) {
  CFrameTimer timer;
  // Three equal stamps span no time, so a plain frames-over-time division would divide by zero.
  Record(timer, {0, 0, 0});
  EXPECT_FLOAT_EQ(timer.GetFramesPerSecond(), 30.0f);
  EXPECT_FLOAT_EQ(timer.GetAverageFrameTime(1.0f), 0.0f);
}

TEST_F(FrameTimerTest, ProcessWideTimerIsOneObject) {
  EXPECT_EQ(&GetFrameTimer(), &GetFrameTimer());
}

} // namespace
