// arena-sim's frame schedule with literal times: a run starting at 5 s on the
// monotonic clock, 100 frames a second (one every 10 ms) unless a test says otherwise.
#include <gtest/gtest.h>

#include <cstdint>

#include "FrameSchedule.h"

namespace sim {
namespace {

constexpr std::int64_t kStart = 5000000000;  // ns
constexpr std::int64_t kMs = 1000000;        // ns

TEST(FrameSchedule, FramesAreDueOnAGridFromTheStartWhateverTheWakeUpDelay) {
  FrameSchedule s(kStart, 100, 0.0);
  EXPECT_EQ(s.periodNs(), 10 * kMs);
  EXPECT_TRUE(s.frameDue(kStart));
  EXPECT_EQ(s.frameTimeNs(), 0);
  s.frameHandled(kStart + 3 * kMs);  // a late wake-up does not shift the grid
  EXPECT_EQ(s.dueNs(), kStart + 10 * kMs);
  EXPECT_FALSE(s.frameDue(kStart + 10 * kMs - 1));
  EXPECT_TRUE(s.frameDue(kStart + 10 * kMs));
  EXPECT_EQ(s.frameTimeNs(), 10 * kMs);
  s.frameHandled(kStart + 19 * kMs);  // 9 ms late, under a period
  EXPECT_EQ(s.dueNs(), kStart + 20 * kMs);
  EXPECT_EQ(s.frameTimeNs(), 20 * kMs);

  // The period is whole nanoseconds: at 30 fps the fourth frame is 1 ns short of 0.1 s.
  FrameSchedule thirty(kStart, 30, 0.0);
  for (int k = 0; k < 3; ++k) thirty.frameHandled(thirty.dueNs());
  EXPECT_EQ(thirty.frameTimeNs(), 99999999);
  EXPECT_EQ(thirty.dueNs(), kStart + 99999999);
}

// Where the schedule goes after the first frame (due at the start) was handled late.
TEST(FrameSchedule, ALateFrameIsCaughtUpButAStallIsSkipped) {
  struct Row {
    const char* what;
    std::int64_t handledAt;  // ns after the start
    std::int64_t nextDue;    // ns after the start
  } rows[] = {
      {"on time", 0, 10 * kMs},
      {"late by less than a period", 9 * kMs, 10 * kMs},
      {"six and a half periods late: the frames due since follow", 65 * kMs, 10 * kMs},
      {"seven periods late: skipped to the newest due frame", 70 * kMs, 70 * kMs},
      {"a stall of 1.234 s", 1234 * kMs, 1230 * kMs},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FrameSchedule s(kStart, 100, 0.0);
    s.frameHandled(kStart + row.handledAt);
    EXPECT_EQ(s.dueNs(), kStart + row.nextDue);
    EXPECT_EQ(s.frameTimeNs(), row.nextDue);
  }

  // Catching up: the six frames due since come back to back, then the grid again.
  FrameSchedule s(kStart, 100, 0.0);
  const std::int64_t now = kStart + 65 * kMs;
  s.frameHandled(now);
  int caughtUp = 0;
  while (s.frameDue(now) && caughtUp < 100) {
    s.frameHandled(now);
    ++caughtUp;
  }
  EXPECT_EQ(caughtUp, 6);
  EXPECT_EQ(s.dueNs(), kStart + 70 * kMs);

  // After a skip the grid goes on from the newest frame.
  s.frameHandled(kStart + 2000 * kMs);
  EXPECT_EQ(s.dueNs(), kStart + 2000 * kMs);
  s.frameHandled(kStart + 2001 * kMs);
  EXPECT_EQ(s.dueNs(), kStart + 2010 * kMs);
}

TEST(FrameSchedule, PollTimeoutRunsToTheNextFrameOrTheEndRoundedUpAndNeverNegative) {
  struct Row {
    const char* what;
    double durationS;
    std::int64_t now;  // ns after the start; frame 0 was handled, frame 1 is due at 10 ms
    int timeoutMs;
  } rows[] = {
      {"most of a period left", 0.0, 200000, 10},
      {"1 ns left is a whole millisecond", 0.0, 10 * kMs - 1, 1},
      {"due now", 0.0, 10 * kMs, 0},
      {"past due", 0.0, 25 * kMs, 0},
      {"a stall far past due", 0.0, 5000 * kMs, 0},
      {"the end before the next frame", 0.005, 1 * kMs, 4},
      {"the next frame before the end", 0.015, 1 * kMs, 9},
      {"past the end", 0.005, 7 * kMs, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FrameSchedule s(kStart, 100, row.durationS);
    s.frameHandled(kStart);
    EXPECT_EQ(s.pollTimeoutMs(kStart + row.now), row.timeoutMs);
  }
}

TEST(FrameSchedule, TheRunEndsAfterItsDurationOrNever) {
  FrameSchedule timed(kStart, 30, 0.5);
  EXPECT_FALSE(timed.ended(kStart + 500 * kMs - 1));
  EXPECT_TRUE(timed.ended(kStart + 500 * kMs));
  FrameSchedule endless(kStart, 30, 0.0);
  EXPECT_FALSE(endless.ended(kStart + 1000000 * kMs));
}

}  // namespace
}  // namespace sim
