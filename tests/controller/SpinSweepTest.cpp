// The extent record both start-up spins judge particles by: which coordinates move
// the minimum, and where a sweep starts to count.
#include <gtest/gtest.h>

#include <vector>

#include "SpinSweep.h"

namespace {

struct ExtentCase {
  const char* name;
  std::vector<double> coordinates;
  double sweep;
};

TEST(SpinExtentTest, EveryCoordinateAbove0LowersTheMinimumAnd0Never) {
  const ExtentCase cases[] = {
      {"nothing recorded", {}, -2000.0},
      {"only 0 (never reported)", {0.0, 0.0}, -2000.0},
      {"300 .. 320", {310.0, 300.0, 320.0}, 20.0},
      {"0 among real coordinates", {300.0, 0.0, 320.0}, 20.0},
      {"2000 and more, as in an image wider than 2000 px", {2030.0, 2010.0, 2000.0}, 30.0},
      {"beyond 2000 only", {2030.0, 2010.0}, 20.0},
      {"2000 after a real coordinate raises only the maximum", {300.0, 2000.0}, 1700.0},
      {"a negative coordinate is not a position", {-5.0, 300.0}, 0.0},
  };
  for (const ExtentCase& c : cases) {
    SCOPED_TRACE(c.name);
    SpinExtent extent;
    for (const double x : c.coordinates) extent.record(x);
    EXPECT_DOUBLE_EQ(extent.sweep(), c.sweep);
  }
}

TEST(SpinExtentTest, ResetForgetsEverythingRecorded) {
  SpinExtent extent;
  extent.record(100.0);
  extent.record(400.0);
  extent.reset();
  EXPECT_DOUBLE_EQ(extent.sweep(), -2000.0);
  extent.record(300.0);
  extent.record(305.5);
  EXPECT_DOUBLE_EQ(extent.sweep(), 5.5);
}

struct BoundaryCase {
  double from, to, thresholdPx;
  bool counts;
};

TEST(SpinExtentTest, OnlyASweepStrictlyBeyondTheThresholdCounts) {
  const BoundaryCase cases[] = {
      {300.0, 315.0, 15.0, false}, {300.0, 315.5, 15.0, true},
      {300.0, 305.0, 5.0, false},  {300.0, 305.5, 5.0, true},
      {0.0, 310.0, 5.0, false},  // 0 leaves the minimum at 2000: no sweep at all
  };
  for (const BoundaryCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " .. " << c.to << " against " << c.thresholdPx);
    SpinExtent extent;
    extent.record(c.from);
    extent.record(c.to);
    EXPECT_EQ(extent.sweptMoreThan(c.thresholdPx), c.counts);
  }
}

}  // namespace
