// The frames' arrival summarised: rate, skipped numbers, late frames and bursts.
#include <gtest/gtest.h>

#include <vector>

#include "FrameRateWatch.h"
#include "FrameTiming.h"

namespace {

// Frames every periodMs from startMs, numbered from 1.
std::vector<FrameArrival> steady(int count, ULONGLONG startMs, ULONGLONG periodMs) {
  std::vector<FrameArrival> frames;
  for (int k = 0; k < count; ++k) frames.push_back({startMs + static_cast<ULONGLONG>(k) * periodMs, k + 1});
  return frames;
}

TEST(FrameTiming, SummarisesRateGapsLateFramesAndBursts) {
  struct Row {
    const char* name;
    std::vector<FrameArrival> frames;
    unsigned int fps, skipped, late, bursts;
    ULONGLONG longestGapMs;
  };
  std::vector<FrameArrival> stalled = steady(90, 33, 33);
  for (std::size_t k = 45; k < stalled.size(); ++k) stalled[k].ms += 250;  // one frame 250 ms late
  std::vector<FrameArrival> pairs;  // two frames in each receive, 15 a second
  for (int k = 0; k < 45; ++k) {
    pairs.push_back({static_cast<ULONGLONG>(66 * k + 10), 2 * k + 1});
    pairs.push_back({static_cast<ULONGLONG>(66 * k + 10), 2 * k + 2});
  }
  std::vector<FrameArrival> skipping = steady(30, 100, 100);
  for (std::size_t k = 0; k < skipping.size(); ++k) skipping[k].number = static_cast<int>(3 * k);  // every third sent
  const Row rows[] = {
      {"steady 30 per second", steady(90, 10, 33), 30, 0, 0, 0, 53},
      {"one stall", stalled, 30, 0, 1, 0, 283},
      {"pairs", pairs, 30, 0, 0, 45, 86},
      {"10 per second, numbers skipped", skipping, 10, 58, 0, 0, 100},
      {"nothing", {}, 0, 0, 0, 0, 3000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const FrameTimingSummary s = summariseFrames(row.frames, 0, 3000);
    EXPECT_EQ(s.frames, row.frames.size());
    EXPECT_NEAR(s.fps, row.fps, 0.5);
    EXPECT_EQ(s.skipped, row.skipped);
    EXPECT_EQ(s.late, row.late);
    EXPECT_EQ(s.bursts, row.bursts);
    EXPECT_EQ(s.longestGapMs, row.longestGapMs);
  }
}

}  // namespace

namespace {

// While driving: the last two seconds judged, once two seconds were watched.
TEST(FrameRateWatch, WarnsOfFramesSlowerThanTenASecondOrMostlyInBursts) {
  struct Row {
    const char* name;
    ULONGLONG periodMs;
    unsigned int perReceive;  // frames read together
    bool unsteady;
  };
  const Row rows[] = {
      {"30 a second, one by one", 33, 1, false},
      {"10.5 a second", 95, 1, false},
      {"5 a second", 200, 1, true},
      {"30 a second in pairs", 66, 2, true},
  };
  const ULONGLONG tick = 10000;  // 100-ns ticks per ms
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    resetFrameRateWatch(1000 * tick);
    FrameTimingSummary s;
    int number = 0;
    bool early = false;
    for (ULONGLONG ms = 1000; ms <= 4000; ms += row.periodMs) {
      number += static_cast<int>(row.perReceive);
      noteFramesArrived(ms * tick, row.perReceive, number);
      // Not judged before two seconds were watched.
      if (ms < 3000) early = early || framesUnsteady(ms * tick, &s);
    }
    EXPECT_FALSE(early);
    EXPECT_EQ(framesUnsteady(4000 * tick, &s), row.unsteady) << s.fps << " fps, " << s.bursts << " in bursts";
  }
  // No frame at all is not this warning's: the robots are already stopped as lost.
  resetFrameRateWatch(0);
  FrameTimingSummary s;
  EXPECT_FALSE(framesUnsteady(5000 * tick, &s));
}

}  // namespace
