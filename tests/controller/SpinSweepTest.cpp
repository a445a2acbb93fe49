// The extent record both start-up spins judge particles by: which coordinates move
// the minimum, and where a sweep starts to count.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SpinSweep.h"

namespace {

// Feeds coordinates to a SpinExtent through record() and compares the highest-minus-lowest
// difference that sweep() reports, or the verdict of sweptMoreThan(), with a table. Each table row
// builds its own extent, so no row depends on the one before.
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

// The second pair lies inside 100 .. 400, so a leftover bound would show: a kept maximum would
// give 400 - 300 = 100 instead of 5.5.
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

// The halves are exact in binary, so rounding cannot blur the boundary.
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

// A quarter turn of radius 10 about (300, 200), counter-clockwise on screen (up the
// image from its right): the path and its chord enclose 100 (pi/4 - 1/2) = 28.5 px^2,
// twice that is the area. Mirrored in a horizontal line it turns the other way.
TEST(SpinTurnTest, CountsTheWayRoundAPathTurnsAndIgnoresUnreportedSlots) {
  const double pi = 3.141592653589793;
  SpinTurn ccw;
  SpinTurn cw;
  for (int k = 0; k <= 90; ++k) {
    const double a = k * pi / 180.0;
    ccw.record(310 - 10 + 10 * std::cos(a), 200 - 10 * std::sin(a));
    cw.record(310 - 10 + 10 * std::cos(a), 200 + 10 * std::sin(a));
    ccw.record(0.0, 0.0);  // not reported
  }
  EXPECT_NEAR(ccw.area(), 2 * 100 * (pi / 4 - 0.5), 0.1);
  EXPECT_NEAR(cw.area(), -ccw.area(), 1e-9);
  EXPECT_EQ(spinTurnSense(), 1) << "the right wheel forward turns the robot counter-clockwise";
  ccw.reset();
  ccw.record(300, 200);
  ccw.record(301, 200);
  EXPECT_EQ(ccw.area(), 0.0);
}

}  // namespace
