// The arena model in fake time: what identification and calibration see of a
// spinning robot, driving speed and turning sense, walls, collisions, sensors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ArenaModel.h"
#include "TrackingCamera.h"

namespace sim {
namespace {

constexpr double kPi = 3.141592653589793;

RobotCommands wheels(int left, int right, bool light = true) {
  RobotCommands c;
  c.left = left;
  c.right = right;
  c.backIR = light;
  return c;
}

ArenaOptions oneRobotAt(double x, double y, double headingDeg) {
  ArenaOptions o;
  o.start = StartPose{x, y, headingDeg};
  return o;
}

// The x extent of the reported particle over `seconds` of frames at 30 fps, measured
// the way the controller's identification and calibration measure it.
double xSweepPx(ArenaModel& model, TrackingCamera& camera, double seconds) {
  double xMin = 2000.0;
  double xMax = 0.0;
  const int frames = static_cast<int>(seconds * 30.0);
  for (int f = 0; f < frames; ++f) {
    model.advance(1.0 / 30.0);
    TrackingFrame frame;
    if (!camera.capture(model, &frame) || frame.particles.empty()) continue;
    xMin = std::min(xMin, frame.particles[0].xPx);
    xMax = std::max(xMax, frame.particles[0].xPx);
  }
  return xMax - xMin;
}

TEST(ArenaModel, SpinSweepsOneDiameterAsIdentificationAndCalibrationExpect) {
  // Radius 4.5 cm / 0.225 cm/px / 2 = 10 px; the light circles the centre at that
  // radius, so only a full turn is sure to sweep the whole 20 px of x. The spin at
  // -20/+20 turns at 2 * 20 * 0.25 cm/s / 2 cm = 5 rad/s, a full turn in 1.26 s, so
  // the 1.5 s watch of identification sees one diameter from any start heading
  // (a slower spin misses it from some headings and identification fails there).
  for (int headingDeg = 0; headingDeg < 360; headingDeg += 5) {
    SCOPED_TRACE(headingDeg);
    ArenaModel model(oneRobotAt(320, 250, headingDeg));
    TrackingCamera camera(TrackerOptions{}, model.geometry(), 1);
    model.applyCommands(3456, wheels(-20, 20));
    EXPECT_NEAR(xSweepPx(model, camera, 1.5), 20.0, 0.1);

    ArenaModel again(oneRobotAt(320, 250, headingDeg));
    TrackingCamera camera2(TrackerOptions{}, again.geometry(), 1);
    again.applyCommands(3456, wheels(-20, 20));
    EXPECT_NEAR(xSweepPx(again, camera2, 2.5), 20.0, 0.1);
    // A spin on the spot does not move the centre.
    EXPECT_NEAR(again.robots()[0].xPx, 320.0, 1e-6);
    EXPECT_NEAR(again.robots()[0].yPx, 250.0, 1e-6);
  }
}

TEST(ArenaModel, DrivesAtTheDocumentedSpeedAndTurnsCounterClockwise) {
  // Command 50 on both wheels: 50 * 0.25 = 12.5 cm/s; 2 s cover 25 cm = 111.1 px.
  struct Row {
    double headingDeg;
    double dxPx, dyPx;
  } rows[] = {{0.0, 111.111, 0.0}, {90.0, 0.0, -111.111}, {180.0, -111.111, 0.0}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.headingDeg);
    ArenaModel model(oneRobotAt(320, 250, row.headingDeg));
    model.applyCommands(3456, wheels(50, 50));
    model.advance(2.0);
    EXPECT_NEAR(model.robots()[0].xPx - 320.0, row.dxPx, 0.01);
    EXPECT_NEAR(model.robots()[0].yPx - 250.0, row.dyPx, 0.01);
  }
  // Left -20, right +20 for 0.25 s: 5 rad/s * 0.25 s = 71.6 deg counter-clockwise,
  // and the odometry reads the same in whole degrees.
  ArenaModel model(oneRobotAt(320, 250, 0.0));
  model.applyCommands(3456, wheels(-20, 20));
  model.advance(0.25);
  EXPECT_NEAR(model.robots()[0].headingRad * 180.0 / kPi, 71.62, 0.01);
  EXPECT_EQ(model.readSensors(3456).odomThetaDeg, 71);
  model.applyCommands(3456, wheels(20, -20));
  model.advance(0.5);  // back through zero: -71.6 deg is 288.4
  EXPECT_EQ(model.readSensors(3456).odomThetaDeg, 288);
}

TEST(ArenaModel, WheelMismatchCurvesAStraightCommandButNotTheOdometry) {
  ArenaOptions o = oneRobotAt(320, 250, 0.0);
  o.geometry.leftWheelGain = 1.02;
  o.geometry.rightWheelGain = 0.98;
  ArenaModel model(o);
  model.applyCommands(3456, wheels(50, 50));
  model.advance(2.0);
  // Left faster: a clockwise drift, heading below 360.
  EXPECT_GT(model.robots()[0].headingRad, kPi);
  EXPECT_EQ(model.readSensors(3456).odomThetaDeg, 0);
}

TEST(ArenaModel, WallsHoldAndCountOneContactPerTouch) {
  ArenaModel model(oneRobotAt(60, 250, 180.0));
  model.applyCommands(3456, wheels(100, 100));
  model.advance(5.0);  // 25 cm/s toward the left wall, 50 px away
  EXPECT_DOUBLE_EQ(model.robots()[0].xPx, model.robotRadiusPx());
  EXPECT_EQ(model.robots()[0].wallContacts, 1);
  // Pressed against the wall, the front sensors read close, the back ones nothing.
  const RobotSensors s = model.readSensors(3456);
  EXPECT_GT(s.proximity[0], 799u);
  EXPECT_GT(s.proximity[7], 799u);
  EXPECT_EQ(s.proximity[3], 0u);
  EXPECT_EQ(s.proximity[4], 0u);
  // Backing off and coming back is a second contact.
  model.applyCommands(3456, wheels(-50, -50));
  model.advance(1.0);
  EXPECT_FALSE(model.robots()[0].touchingWall);
  model.applyCommands(3456, wheels(50, 50));
  model.advance(2.0);
  EXPECT_EQ(model.robots()[0].wallContacts, 2);
}

TEST(ArenaModel, RobotsDoNotPassThroughEachOther) {
  ArenaOptions o;
  o.robots = 2;
  ArenaModel model(o);
  model.placeRobot(0, 280, 250, 0.0);
  model.placeRobot(1, 360, 250, kPi);
  model.applyCommands(3456, wheels(60, 60));
  model.applyCommands(3457, wheels(60, 60));
  double closest = 1e9;
  for (int i = 0; i < 120; ++i) {
    model.advance(1.0 / 30.0);
    const double d = model.robots()[1].xPx - model.robots()[0].xPx;
    closest = std::min(closest, d);
  }
  EXPECT_GE(closest, 2.0 * model.robotRadiusPx() - 1e-6);
  EXPECT_EQ(model.robots()[0].robotContacts, 1);
  EXPECT_EQ(model.robots()[1].robotContacts, 1);
  // Each sees the other close ahead.
  EXPECT_GT(model.readSensors(3456).proximity[0], 799u);
  EXPECT_GT(model.readSensors(3457).proximity[7], 799u);
}

TEST(ArenaModel, ObstacleAvoidanceSteersAwayFromAWall) {
  // Heading at the left wall at a slant; without avoidance the robot ends at the
  // wall, with it the robot turns away before touching.
  for (bool avoid : {false, true}) {
    SCOPED_TRACE(avoid);
    ArenaModel model(oneRobotAt(60, 250, 160.0));
    RobotCommands c = wheels(40, 40);
    c.obstacleAvoidance = avoid;
    model.applyCommands(3456, c);
    model.advance(4.0);
    EXPECT_EQ(model.robots()[0].wallContacts, avoid ? 0 : 1);
  }
}

TEST(ArenaModel, BatteryDrainsSlowlyFromFull) {
  ArenaModel model(oneRobotAt(320, 250, 0.0));
  EXPECT_EQ(model.readSensors(3456).batteryPercent, 100);
  model.advance(29.0);  // 1 % per 30 s, shown rounded up
  EXPECT_EQ(model.readSensors(3456).batteryPercent, 100);
  model.advance(2.0);
  EXPECT_EQ(model.readSensors(3456).batteryPercent, 99);
}

TEST(ArenaModel, AddressesAreConsecutiveAndForeignOnesIgnored) {
  ArenaOptions o;
  o.robots = 3;
  o.firstAddress = 100;
  ArenaModel model(o);
  EXPECT_TRUE(model.hasRobot(100));
  EXPECT_TRUE(model.hasRobot(102));
  EXPECT_FALSE(model.hasRobot(99));
  EXPECT_FALSE(model.hasRobot(103));
  model.applyCommands(103, wheels(50, 50));
  model.advance(1.0);
  for (const SimRobot& r : model.robots()) EXPECT_EQ(r.commands.left, 0);
}

// The start grid scales with the robot: at either scale no robot starts touching
// another or a wall.
TEST(ArenaModel, HundredStartPosesFitApartFromEachOtherAndTheWalls) {
  struct Arena {
    int width, height;
    double cmPerPx;
  };
  for (const Arena& a : {Arena{640, 480, 0.225}, Arena{1280, 960, 0.1125}}) {
    ArenaOptions o;
    o.robots = kMaxRobots;
    o.geometry.widthPx = a.width;
    o.geometry.heightPx = a.height;
    o.geometry.cmPerPx = a.cmPerPx;
    o.start = StartPose{a.width / 2.0, a.height * 250.0 / 480.0, 0.0};
    ArenaModel model(o);
    SCOPED_TRACE(a.width);
    ASSERT_EQ(model.robots().size(), static_cast<std::size_t>(kMaxRobots));
    EXPECT_DOUBLE_EQ(model.robots()[0].xPx, o.start.xPx);
    EXPECT_DOUBLE_EQ(model.robots()[0].yPx, o.start.yPx);
    const double r = model.robotRadiusPx();
    for (std::size_t i = 0; i < model.robots().size(); ++i) {
      const SimRobot& p = model.robots()[i];
      ASSERT_GT(std::min({p.xPx, p.yPx, a.width - p.xPx, a.height - p.yPx}), 1.5 * r) << i;
      for (std::size_t j = i + 1; j < model.robots().size(); ++j) {
        const double dx = p.xPx - model.robots()[j].xPx;
        const double dy = p.yPx - model.robots()[j].yPx;
        ASSERT_GE(std::sqrt(dx * dx + dy * dy), 4.0 * r) << i << " " << j;
      }
    }
  }
}

}  // namespace
}  // namespace sim
