// Pose estimation on hand-checkable geometry: the robot centre lies half a diameter
// ahead of the tracked light, rotations wrap into [-180, 180] and the jump filter
// truncates before it compares.
#include <cmath>

#include "ControllerTestState.h"

namespace {

const double kPi = 3.141592653589793;

class PoseEstimationTest : public ControllerTest {
 protected:
  // Sets the centre directly, so the rotation and distance tests do not depend on a centre
  // estimator having run first.
  void setCenter(double x, double y) {
    trackingClient.xCenter[0] = x;
    trackingClient.yCenter[0] = y;
  }
};

// The basic estimator takes the camera heading unchanged, hence the exact comparison, and steps
// one radius along it. At heading 90 the centre is (300 + 20 cos 90, 200 - 20 sin 90) = (300,
// 180): the sine is subtracted because image y grows downwards.
TEST_F(PoseEstimationTest, BasicCenterLiesHalfADiameterAlongTheCameraHeading) {
  // r = 40 / 2 = 20 px from the particle at (300, 200); y grows downwards.
  struct Row {
    double heading, x, y;
  } rows[] = {{0, 320, 200}, {90, 300, 180}, {180, 280, 200}, {270, 300, 220}};
  robotDiamPixels = 40;
  trackingClient.xPos[0] = 300;
  trackingClient.yPos[0] = 200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.heading);
    trackingClient.estOrient[0] = row.heading;
    getCenterOfBasic(0);
    EXPECT_EQ(filteredTheta[0], row.heading);
    EXPECT_NEAR(trackingClient.xCenter[0], row.x, 1e-9);
    EXPECT_NEAR(trackingClient.yCenter[0], row.y, 1e-9);
  }
}

// Rotation is the bearing to the target minus the heading, brought into half a turn. In the first
// row the target is 125 px right and 5 px up, so the bearing is atan(5/125) = 2.2906 and the
// rotation 2.2906 - 90 = -87.7094. Across north of the scale, 10 - 350 = -340 becomes 20, and 350
// - 10 = 340 becomes -20.
TEST_F(PoseEstimationTest, RotationWrapsIntoHalfTurnsAndDistanceIsEuclidean) {
  struct Row {
    const char* name;
    double cx, cy;
    int tx, ty;
    double heading, angle, rotation;
  } rows[] = {
      {"target right and slightly up, heading up", 300, 180, 425, 175, 90, 2.2906, -87.7094},
      {"target straight up the image", 100, 200, 100, 100, 0, 90, 90},
      // Target direction 10 from centre (100 - 100 cos 10, 200 + 100 sin 10).
      {"heading 350, target at 10", 100 - 100 * std::cos(kPi / 18), 200 + 100 * std::sin(kPi / 18), 100, 200,
       350, 10, 20},
      {"heading 10, target at 350", 100 - 100 * std::cos(kPi / 18), 200 - 100 * std::sin(kPi / 18), 100, 200, 10,
       350, -20},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // The jump filter compares with the previous rotation, so each row restarts from 0; otherwise
    // one row's result could decide whether the next is accepted.
    rotToTargetPrev[0] = 0;
    setCenter(row.cx, row.cy);
    targetX[0] = row.tx;
    targetY[0] = row.ty;
    filteredTheta[0] = row.heading;
    getRotationToTargetOf(0);
    EXPECT_NEAR(angleToTarget, row.angle, 1e-4);
    EXPECT_NEAR(rotToTarget[0], row.rotation, 1e-4);
    EXPECT_EQ(rotToTargetPrev[0], rotToTarget[0]);  // accepted
  }

  setCenter(100, 100);
  targetX[0] = 103;
  targetY[0] = 104;
  getDistanceToTargetOf(0);
  EXPECT_DOUBLE_EQ(distToTarget[0], 5.0);
}

// A change in rotation is truncated toward zero and accepted up to 310 either way; at 311 the
// previous rotation is returned and stays the reference. With heading 265 the new rotation is 90 -
// 265 = -175, a change of -345 from 170, so 170 is held. With heading 229.5 it is -139.5, and
// -309.5 truncates to -309, which passes.
TEST_F(PoseEstimationTest, JumpFilterHoldsTheTurningDirectionAcrossTheFlip) {
  // Target straight up (bearing 90), so rotation = 90 - heading exactly.
  setCenter(100, 200);
  targetX[0] = 100;
  targetY[0] = 100;
  struct Row {
    const char* name;
    double prev, heading;
    double rotation, prevAfter;
  } rows[] = {
      {"change 310.9 truncates to 310: accepted", -220.9, 0, 90, 90},
      {"change 311.0: rejected", -221, 0, -221, -221},
      {"170 then -175 (change -345): rejected", 170, 265, 170, 170},
      {"held 170 then -139.5 (change -309.5 -> -309): accepted", 170, 229.5, -139.5, -139.5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rotToTargetPrev[0] = row.prev;
    filteredTheta[0] = row.heading;
    getRotationToTargetOf(0);
    EXPECT_NEAR(rotToTarget[0], row.rotation, 1e-9);
    EXPECT_NEAR(rotToTargetPrev[0], row.prevAfter, 1e-9);
  }
}

// The advanced estimator chooses between the camera heading and one carried on by odometry. The
// fixture makes them differ, 45 against 100, so filteredTheta shows which was used. Tests set the
// wheel commands with drive, since these decide whether the robot counts as going steadily
// straight.
class AdvancedEstimatorTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    trackingClient.estOrient[0] = 45;  // camera heading
    filteredTheta[0] = 100;            // heading carried by odometry so far
    trackingClient.pixelDist[0][0] = 12;  // ring travel above the 10 px needed
  }
  void drive(int left, int right) {
    lspeed[0] = left;
    rspeed[0] = right;
  }
};

// Speeds 20 and 25 differ by 5, below the limit of 20, and neither wheel stands. The counter
// therefore rises by one a call, and useRobotTheta stays 1 until it reaches 5, when the heading
// switches from 100 to the camera's 45.
TEST_F(AdvancedEstimatorTest, CameraHeadingIsTakenFromTheFifthSteadyStraightCall) {
  drive(20, 25);
  for (int call = 1; call <= 5; ++call) {
    SCOPED_TRACE(call);
    getCenterOfAdvanced(0);
    EXPECT_EQ(estOrientConfCounter[0], static_cast<unsigned int>(call));
    EXPECT_DOUBLE_EQ(trackingClient.pixelDistSum[0], 12);
    EXPECT_EQ(useRobotTheta[0], call < 5 ? 1 : 0);
    EXPECT_EQ(filteredTheta[0], call < 5 ? 100.0 : 45.0);
  }
  getCenterOfAdvanced(0);
  EXPECT_EQ(estOrientConfCounter[0], 5u);  // saturates
}

// Speeds 0 and 15 differ by less than 20, so the counter still fills to 5 and the ring keeps its
// travel. Both conditions for the camera hold by then, yet the stopped wheel alone keeps the
// odometry heading in use.
TEST_F(AdvancedEstimatorTest, OneWheelStoppedCountsAsSteadyButNeverTrustsTheCamera) {
  drive(0, 15);
  for (int call = 1; call <= 7; ++call) getCenterOfAdvanced(0);
  EXPECT_EQ(estOrientConfCounter[0], 5u);
  EXPECT_DOUBLE_EQ(trackingClient.pixelDistSum[0], 12);  // ring kept
  EXPECT_EQ(useRobotTheta[0], 1);
  EXPECT_EQ(filteredTheta[0], 100.0);
}

// Starts from full confidence to show that a single turning call drops it to 0 at once, not step
// by step, and empties the stored travel along with its sum.
TEST_F(AdvancedEstimatorTest, TurningClearsConfidenceAndTheRing) {
  estOrientConfCounter[0] = 5;
  drive(10, 35);  // difference 25, not below 20
  getCenterOfAdvanced(0);
  EXPECT_EQ(estOrientConfCounter[0], 0u);
  EXPECT_DOUBLE_EQ(trackingClient.pixelDistSum[0], 0);
  EXPECT_DOUBLE_EQ(trackingClient.pixelDist[0][0], 0);
  EXPECT_EQ(useRobotTheta[0], 1);
}

TEST_F(AdvancedEstimatorTest, OdometryStepsTruncateToWholeDegreesAndWrap) {
  struct Row {
    double heading;
    int thetaPrev, theta;
    double expected;
  } rows[] = {{359.6, 10, 12, 1.0}, {0.5, 10, 7, 358.0}, {123.7, 40, 40, 123.0}};
  // A difference of 25 counts as turning, which keeps the estimator on odometry for all the rows.
  drive(10, 35);
  robotDiamPixels = 20;
  trackingClient.xPos[0] = 300;
  trackingClient.yPos[0] = 200;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.heading);
    filteredTheta[0] = row.heading;
    robThetaPrev[0] = row.thetaPrev;
    robTheta[0] = row.theta;
    getCenterOfAdvanced(0);
    EXPECT_EQ(robThetaDiff[0], row.theta - row.thetaPrev);
    EXPECT_EQ(filteredTheta[0], row.expected);
    // Centre placed from the chosen heading, 10 px ahead.
    EXPECT_NEAR(trackingClient.xCenter[0], 300 + 10 * std::cos(row.expected * kPi / 180), 1e-9);
    EXPECT_NEAR(trackingClient.yCenter[0], 200 - 10 * std::sin(row.expected * kPi / 180), 1e-9);
  }
}

// The change between two camera headings takes the short way round: from 350 to 10 is -340,
// wrapped to 20, and from 10 to 350 is 340, wrapped to -20.
TEST_F(AdvancedEstimatorTest, CameraHeadingChangeWrapsIntoHalfTurns) {
  struct Row {
    double prev, now, diff;
  } rows[] = {{350, 10, 20}, {10, 350, -20}, {90, 100, 10}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.now);
    trackingClient.estOrientPrev[0] = row.prev;
    trackingClient.estOrient[0] = row.now;
    getCenterOfAdvanced(0);
    EXPECT_DOUBLE_EQ(estOrientDiff[0], row.diff);
  }
}

}  // namespace
