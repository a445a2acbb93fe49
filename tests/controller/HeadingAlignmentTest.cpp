// The aligned heading on exact geometry: a robot's centre drives arcs, its back light
// sits half a diameter behind, and its odometry is off from the camera's heading by
// an unknown offset (and, in one case, drifts with the distance driven, as with
// unequal wheels). The chord measurement is checked against the arc's true mean
// heading, the alignment against the true heading after some driving.
#include <cmath>

#include <gtest/gtest.h>

#include "Angles.h"
#include "HeadingAlignment.h"

namespace {

const double kRadius = 10.0;  // light behind the centre [px]

// A robot in the image: centre, heading (counter-clockwise, y down).
struct Pose {
  double x, y, heading;
  double lightX() const { return x - kRadius * std::cos(heading * kPi / 180.0); }
  double lightY() const { return y + kRadius * std::sin(heading * kPi / 180.0); }
};

// Drives an arc of length `along` [px] turning by `turn` [deg]; the centre moves
// along the chord at the mean heading, as a two-wheeled robot's does.
Pose driveArc(Pose p, double along, double turn) {
  const double mean = (p.heading + turn / 2.0) * kPi / 180.0;
  const double half = turn / 2.0 * kPi / 180.0;
  const double chord = std::fabs(half) < 1e-12 ? along : along * std::sin(half) / half;
  p.x += chord * std::cos(mean);
  p.y -= chord * std::sin(mean);
  p.heading += turn;
  return p;
}

TEST(HeadingAlignment, AChordGivesTheMeanHeadingOfAnyGentleArc) {
  const struct {
    double heading, along, turn;
  } arcs[] = {{0, 8, 0}, {90, 8, 10}, {200, 6, -15}, {350, 12, 20}, {45, 5, 40}};
  for (const auto& a : arcs) {
    SCOPED_TRACE(a.heading + a.turn / 1000.0);
    const Pose from{300, 250, a.heading};
    const Pose to = driveArc(from, a.along, a.turn);
    double mean = -1.0;
    ASSERT_TRUE(meanHeadingOfChord(to.lightX() - from.lightX(), to.lightY() - from.lightY(), a.turn, kRadius, 4.0,
                                   &mean));
    EXPECT_NEAR(wrap180(mean - (a.heading + a.turn / 2.0)), 0.0, 1e-6);
  }
}

TEST(HeadingAlignment, AChordOfATurnOnTheSpotOrAShortMoveSaysNothing) {
  const Pose from{300, 250, 30};
  double mean = 0.0;
  const Pose spun = driveArc(from, 0.0, 60.0);
  EXPECT_FALSE(meanHeadingOfChord(spun.lightX() - from.lightX(), spun.lightY() - from.lightY(), 60.0, kRadius, 4.0,
                                  &mean));
  const Pose crept = driveArc(from, 3.0, 0.0);
  EXPECT_FALSE(meanHeadingOfChord(crept.lightX() - from.lightX(), crept.lightY() - from.lightY(), 0.0, kRadius, 4.0,
                                  &mean));
}

LightSample sampleOf(const Pose& p, double odometry, int left, int right) {
  LightSample s;
  s.xPx = p.lightX();
  s.yPx = p.lightY();
  s.odometryDeg = static_cast<int>(std::floor(odometry));  // whole degrees, as robots report
  s.left = left;
  s.right = right;
  return s;
}

// 30 frames a second of a weaving path: gentle curves left and right at 1.5 px a frame.
// The odometry reads the true heading minus offsetDeg, minus driftPerPx per px driven.
double headingErrorAfterWeaving(double startErrorDeg, double offsetDeg, double driftPerPx, int frames) {
  resetHeadingAlignment();
  Pose p{200, 250, 10};
  double odometry = 500.0 - offsetDeg;  // any zero: the robot's power-on heading
  startHeadingAlignment(0, p.heading + startErrorDeg, sampleOf(p, odometry, 0, 0), false, 0, 0);
  double heading = 0.0;
  for (int k = 0; k < frames; ++k) {
    const double turn = 2.0 * std::sin(k / 20.0);  // [deg a frame]
    p = driveArc(p, 1.5, turn);
    odometry += turn - driftPerPx * 1.5;
    heading = alignedHeadingDeg(0, sampleOf(p, odometry, 40, 40 + static_cast<int>(turn * 5)), kRadius);
  }
  return wrap180(heading - p.heading);
}

TEST(HeadingAlignment, TheHeadingFollowsTheCameraWhateverTheStartAndTheOdometrysDrift) {
  const struct {
    double startError, offset, driftPerPx;
  } cases[] = {{0, 0, 0}, {40, 123, 0}, {-60, -77, 0}, {0, 20, 0.08}, {35, 20, -0.08}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.startError + c.driftPerPx);
    // 3 s of driving, about 135 px: the start error is gone, the drift followed.
    EXPECT_NEAR(headingErrorAfterWeaving(c.startError, c.offset, c.driftPerPx, 90), 0.0, 2.0);
  }
}

TEST(HeadingAlignment, ARobotStandingWhereItSpunPointsAwayFromTheLightsCircle) {
  resetHeadingAlignment();
  // Spun about (300, 250); it stopped later than the camera saw, at 130 deg, while the
  // start heading was taken at 70 deg and the odometry read 16 since.
  const Pose p{300, 250, 130};
  startHeadingAlignment(0, 70.0, sampleOf(p, 16.0, 0, 0), true, 300, 250);
  EXPECT_NEAR(alignedHeadingDeg(0, sampleOf(p, 77.0, 0, 0), kRadius), 130.0, 1e-6);
  // Turning on the spot still measures about the centre; driving off ends that.
  const Pose turned{300, 250, 160};
  EXPECT_NEAR(alignedHeadingDeg(0, sampleOf(turned, 107.0, -20, 20), kRadius), 160.0, 1e-6);
  EXPECT_NEAR(alignedHeadingDeg(0, sampleOf(turned, 117.0, 30, 30), kRadius), 170.0, 1e-6);
}

}  // namespace
