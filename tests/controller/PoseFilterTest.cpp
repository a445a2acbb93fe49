// The pose filter against synthetic runs: a robot driving a known sequence of wheel
// commands, seen through a camera with known noise and delay, its odometry counting
// whole degrees of the turn its commands ask for.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "Angles.h"
#include "CameraDelay.h"
#include "PoseFilter.h"

namespace {

const double kRadiusPx = 10.0;      // the light behind the centre
const double kSpeedPerUnit = 1.11;  // px/s per unit of the mean command
const double kTurnPerUnit = 7.16;   // deg/s per unit of (right - left)
const double kFps = 30.0;
const double kPhysicsS = 1.0 / 240.0;

struct Leg {
  double seconds;
  int left;
  int right;
};
// Straight, curving both ways, a turn on the spot, a stop.
const Leg kLegs[] = {{2.0, 50, 50}, {1.5, 30, 55}, {1.0, 45, 45}, {1.2, 55, 25},
                     {0.8, -20, 20}, {0.5, 0, 0},  {2.0, 40, 42}, {1.0, 60, 35}};

struct Errors {
  std::vector<double> centre;
  std::vector<double> heading;
  int withinThreeSd = 0;
};

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(p / 100.0 * static_cast<double>(v.size() - 1))];
}

struct Case {
  const char* name;
  double noisePx;
  double delayS;
  double mismatch;  // extra turn per unit of the mean command the odometry misses [deg/s]
  bool odometry;
  double centreMedian, centreP99;    // bounds [px]
  double headingMedian, headingP99;  // bounds [deg]
};

// Drives the legs three times; a pass at each frame's arrival.
Errors run(const Case& c) {
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, c.noisePx > 0.0 ? c.noisePx : 1e-9);
  PoseFilterSettings settings;
  settings.lightOffsetPx = kRadiusPx;
  settings.delayS = c.delayS;
  settings.turnDegPerSPerUnit = kTurnPerUnit;
  settings.speedPxPerSPerUnit = 1.0;
  settings.odometryUsable = c.odometry;
  PoseFilter filter;
  filter.configure(settings);

  double x = 300.0, y = 250.0, th = 30.0 / 180.0 * kPi;
  double odometry = 30.0;  // what the robot's odometry counts [deg]
  filter.restartHeading(45.0, 20.0);  // the seed after the spin, 15 deg off

  struct Frame {
    double arrives, lx, ly;
  };
  std::vector<Frame> inFlight;
  std::vector<double> truthT, truthX, truthY, truthTh;
  Errors e;
  double t = 0.0;
  double nextFrame = 0.0;
  int left = 0, right = 0;
  bool havePass = false;
  double lastPass = 0.0;
  int odometryRead = 0;
  std::size_t leg = 0;
  double legEnds = 0.0;
  const std::size_t legs = sizeof kLegs / sizeof kLegs[0];
  while (leg < 3 * legs) {
    if (t >= legEnds) {
      legEnds += kLegs[leg % legs].seconds;
      ++leg;
    }
    if (t >= nextFrame) {
      inFlight.push_back(Frame{t + c.delayS, x - kRadiusPx * std::cos(th) + noise(rng),
                               y + kRadiusPx * std::sin(th) + noise(rng)});
      nextFrame += 1.0 / kFps;
    }
    while (!inFlight.empty() && inFlight.front().arrives <= t) {
      const Frame f = inFlight.front();
      inFlight.erase(inFlight.begin());
      // The last pass's commands, and the odometry it read back after sending them.
      if (havePass) filter.noteCommands(lastPass, left, right, odometryRead);
      filter.observeLight(t, f.lx, f.ly, 0.0);
      const PoseEstimate p = filter.predictTo(t);
      // The pass's commands act from now on.
      left = kLegs[(leg - 1) % legs].left;
      right = kLegs[(leg - 1) % legs].right;
      havePass = true;
      lastPass = t;
      odometryRead = static_cast<int>(std::floor(odometry)) % 360;
      if (t > 2.0) {
        const double d = std::hypot(p.x - x, p.y - y);
        e.centre.push_back(d);
        e.heading.push_back(std::fabs(wrap180(p.headingDeg - th * 180.0 / kPi)));
        if (d <= 3.0 * p.centreSdPx) ++e.withinThreeSd;
      }
    }
    const double mean = (left + right) / 2.0;
    const double commanded = kTurnPerUnit * (right - left);
    th += (commanded + c.mismatch * mean) / 180.0 * kPi * kPhysicsS;
    x += kSpeedPerUnit * mean * std::cos(th) * kPhysicsS;
    y -= kSpeedPerUnit * mean * std::sin(th) * kPhysicsS;
    odometry += commanded * kPhysicsS;
    if (odometry < 0.0) odometry += 360.0;
    t += kPhysicsS;
  }
  return e;
}

}  // namespace

// Camera noise from none to 3 px, delays of one to five frames, wheels that turn a
// robot the odometry believes straight, and no usable odometry at all: the centre and
// the heading stay within the bounds, and the centre's stated uncertainty covers its
// error (3 standard deviations) in at least 9 of 10 passes.
TEST(PoseFilter, TracksTheRobotThroughNoiseDelayAndWheelMismatch) {
  const Case cases[] = {
      {"ideal", 0.0, 0.010, 0.0, true, 0.3, 1.0, 0.5, 5.0},
      {"noise 2, one frame", 2.0, 0.033, 0.0, true, 1.2, 3.0, 1.5, 5.0},
      {"noise 3, one frame", 3.0, 0.033, 0.0, true, 1.5, 4.0, 2.0, 6.0},
      {"noise 2, five frames", 2.0, 0.167, 0.0, true, 1.3, 4.0, 1.5, 6.0},
      // Wheels 5 % apart: 0.36 deg/s per unit, 18 deg/s at a mean of 50.
      {"noise 2, five frames, mismatch", 2.0, 0.167, 0.36, true, 1.3, 4.0, 1.5, 7.0},
      {"noise 2, no odometry", 2.0, 0.033, 0.0, false, 1.5, 4.5, 3.0, 12.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Errors e = run(c);
    ASSERT_GT(e.centre.size(), 500u);
    EXPECT_LE(percentile(e.centre, 50), c.centreMedian);
    EXPECT_LE(percentile(e.centre, 99), c.centreP99);
    EXPECT_LE(percentile(e.heading, 50), c.headingMedian);
    EXPECT_LE(percentile(e.heading, 99), c.headingP99);
    EXPECT_GE(e.withinThreeSd, static_cast<int>(0.9 * static_cast<double>(e.centre.size())));
  }
}

// The robot is suddenly elsewhere (a new identification took another particle for
// it): after a few frames the filter starts again from the light there, and a pause
// of over a second starts it again at once.
TEST(PoseFilter, StartsAgainWhenTheLightIsFarFromWhereTheRobotCanBe) {
  PoseFilterSettings settings;
  settings.lightOffsetPx = kRadiusPx;
  settings.delayS = 0.033;
  PoseFilter filter;
  filter.configure(settings);
  filter.restartHeading(0.0, 10.0);
  double t = 0.0;
  for (int k = 0; k < 30; ++k, t += 1.0 / kFps) {
    filter.noteCommands(t, 0, 0, 0);
    filter.observeLight(t, 290.0, 250.0, 0.0);
  }
  EXPECT_NEAR(filter.predictTo(t).x, 300.0, 0.5);
  for (int k = 0; k < 3; ++k, t += 1.0 / kFps) {
    filter.noteCommands(t, 0, 0, 0);
    filter.observeLight(t, 190.0, 150.0, 0.0);
  }
  PoseEstimate p = filter.predictTo(t);
  EXPECT_NEAR(p.x, 200.0, 1.0);
  EXPECT_NEAR(p.y, 150.0, 1.0);
  t += 1.5;
  filter.observeLight(t, 90.0, 50.0, 0.0);
  p = filter.predictTo(t);
  EXPECT_NEAR(p.x, 100.0, 1.0);
  EXPECT_NEAR(p.y, 50.0, 1.0);
}

// While commands and odometry move the robot on after its newest frame, the pose is
// predicted over that time: 50 units straight along +x at 1 px/s per unit for the
// 0.2 s delay puts it 10 px on, and its uncertainty grows.
TEST(PoseFilter, PredictsThePoseOverTheDelay) {
  PoseFilterSettings settings;
  settings.lightOffsetPx = kRadiusPx;
  settings.delayS = 0.2;
  settings.speedPxPerSPerUnit = 1.0;
  PoseFilter filter;
  filter.configure(settings);
  filter.restartHeading(0.0, 5.0);
  filter.observeLight(0.0, 290.0, 250.0, 0.0);
  const PoseEstimate still = filter.predictTo(0.0);
  filter.noteCommands(0.0, 50, 50, 0);
  const PoseEstimate ahead = filter.predictTo(0.2);
  EXPECT_NEAR(ahead.x - still.x, 10.0, 0.3);
  EXPECT_NEAR(ahead.y, still.y, 0.3);
  EXPECT_NEAR(ahead.speedPxPerS, 50.0, 1e-9);
  EXPECT_GT(ahead.centreSdPx, still.centreSdPx);
}

// The calibration spin: the light rests, then circles at 5 rad/s on a 10 px radius;
// its frames arrive a known delay after the spin was commanded.
TEST(CameraDelay, TheSpinShowsTheDelayAndTheLightsRadius) {
  const struct {
    double delayS;
    double noisePx;
    double toleranceS;
  } cases[] = {{0.033, 0.0, 0.01}, {0.167, 0.0, 0.01}, {0.3, 0.0, 0.01}, {0.033, 2.0, 0.04}, {0.167, 3.0, 0.05}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.delayS << " s, noise " << c.noisePx);
    std::mt19937 rng(3);
    std::normal_distribution<double> noise(0.0, c.noisePx > 0.0 ? c.noisePx : 1e-9);
    const ULONGLONG command64 = 1000000000ULL;
    for (unsigned int robot = 0; robot < 3; ++robot) {
      beginSpinMeasurement(robot, command64, 300.0 + 10.0 * std::cos(1.0) + noise(rng),
                           200.0 - 10.0 * std::sin(1.0) + noise(rng));
      for (int k = 0; k < 75; ++k) {
        const double arrives = 0.005 + k / kFps;  // frames need not fall on the command
        const double turned = std::max(0.0, arrives - c.delayS) * 5.0;
        const double x = 300.0 + 10.0 * std::cos(1.0 + turned) + noise(rng);
        const double y = 200.0 - 10.0 * std::sin(1.0 + turned) + noise(rng);
        recordSpinLight(robot, x, y, command64 + static_cast<ULONGLONG>(arrives * 1e7));
      }
    }
    const SpinFindings f = finishSpinMeasurement(3, command64 + 25000000ULL);
    double cx = 0.0, cy = 0.0;
    ULONGLONG stopped64 = 0;
    ASSERT_TRUE(spinCircleOf(2, &cx, &cy, &stopped64));
    EXPECT_NEAR(cx, 300.0, c.noisePx > 0.0 ? 1.0 : 0.01);
    EXPECT_NEAR(cy, 200.0, c.noisePx > 0.0 ? 1.0 : 0.01);
    EXPECT_NEAR(f.delayMs / 1000.0, c.delayS, c.toleranceS);
    EXPECT_NEAR(f.lightRadiusPx, 10.0, c.noisePx > 0.0 ? 0.6 : 0.01);
  }
  // A robot that never turned tells nothing.
  beginSpinMeasurement(0, 0, 300.0, 200.0);
  for (int k = 0; k < 20; ++k) recordSpinLight(0, 300.0, 200.0, static_cast<ULONGLONG>(k) * 333333ULL);
  const SpinFindings none = finishSpinMeasurement(1, 0);
  EXPECT_LT(none.delayMs, 0.0);
  EXPECT_EQ(none.lightRadiusPx, 0.0);
}
