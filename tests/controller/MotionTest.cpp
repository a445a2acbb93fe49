// The motion features on the control cycle in fake time: the heading estimator
// choice, the run-away rule on a recorded sequence of heading flips, the spacing
// guard's yielding (no missed step) and the status lines that show them.
#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Angles.h"
#include "CameraDelay.h"
#include "ControllerTestState.h"
#include "HeadingAlignment.h"
#include "HeadingSeed.h"
#include "MotionSettings.h"
#include "MotionState.h"
#include "PoseEstimator.h"
#include "RobotBelief.h"
#include "RobotStop.h"
#include "StatusScreen.h"
#include "TrackingWatchdog.h"

namespace {

class MotionTest : public OneRobotCycleTest {
 protected:
  // Two robots head-on, 28 px apart (light to light), each with its target beyond the
  // other, and the safety filter on.
  void placeTwoRobotsHeadOn() {
    setSpacingGuard(true);
    numRobotsToControl = 2;
    robotAddress[1] = initAddress[1] = 3457;
    robotDiamPixels = 20;
    targetX[0] = 425;
    targetY[0] = 250;
    targetX[1] = 225;
    targetY[1] = 250;
    placeRobot(300, 250, 0);
    trackingClient.xPos[1] = trackingClient.xPosPrev[1] = 328;
    trackingClient.yPos[1] = trackingClient.yPosPrev[1] = 250;
    trackingClient.estOrient[1] = 180;
  }
};

ULONGLONG nowTicks() {
  ULONGLONG t = 0;
  updateTime(nullptr, nullptr, &t);
  return t;
}

std::string screenNow(unsigned int robots) {
  invalidateStatusScreen();
  testing::internal::CaptureStdout();
  printStatusScreen(robots, nowTicks());
  return testing::internal::GetCapturedStdout();
}

// Under Camera the heading is the light's direction of motion; with odometry aid a
// turning robot's heading follows the odometry change (here +30 deg), not the camera,
// and so does the aligned heading, started at 100 deg with the odometry at 10.
TEST_F(MotionTest, TheEstimatorChoiceDecidesWhereTheHeadingComesFrom) {
  const struct {
    HeadingEstimator estimator;
    double heading;
    bool fromOdometry;
  } cases[] = {{HeadingEstimator::Camera, 200.0, false},
               {HeadingEstimator::CameraWithOdometry, 130.0, true},
               {HeadingEstimator::AlignedOdometry, 130.0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.estimator));
    setHeadingEstimator(c.estimator);
    placeRobot(300, 250, 200);  // the camera says 200
    LightSample start;
    start.xPx = trackingClient.xPos[0];
    start.yPx = trackingClient.yPos[0];
    start.odometryDeg = 10;
    startHeadingAlignment(0, 100.0, start, false, 0.0, 0.0);
    filteredTheta[0] = 100;
    robThetaPrev[0] = 10;
    robTheta[0] = 40;
    lspeed[0] = 0;  // turning: the camera heading is not trusted
    rspeed[0] = 30;
    cycleWithData();
    EXPECT_DOUBLE_EQ(filteredTheta[0], c.heading);
    EXPECT_EQ(headingFromOdometry(0), c.fromOdometry);
    EXPECT_DOUBLE_EQ(controlHeading(0), c.heading);
  }
}

TEST(HeadingCheck, OdometryAgreesWhenItTurnsTheSameWayByAboutTheSameAngle) {
  const struct {
    double camera, odometry;
    bool agrees;
  } cases[] = {
      {700, 700, true},   {700, 580, true},  {700, 870, true},  {-700, -700, true},
      {700, -700, false},  // opposite sense
      {700, 12, false},    // another unit (radians, say)
      {700, 40000, false}, // hundredths of a degree
      {100, 100, false},   // too little turn to judge
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.odometry);
    EXPECT_EQ(odometryTurnAgrees(c.camera, c.odometry), c.agrees);
  }
}

// A spin about (310, 250): the light's angle and the odometry, sampled each frame.
TEST(HeadingCheck, ASpinWithOdometryOfTheOtherSenseFallsBackToTheCamera) {
  restoreControllerStartValues();
  for (int sense : {1, -1}) {
    SCOPED_TRACE(sense);
    noteSpinCentre(0, 300, 320, 240, 260);
    beginSpinCheck();
    const double pi = 3.141592653589793;
    for (int k = 0; k < 75; ++k) {  // 2.5 s at 30 frames a second, 9.5 deg a frame
      const double deg = 9.5 * k;
      const int odom = static_cast<int>(std::lround(sense * deg + 3600)) % 360;
      recordSpinSample(0, 310 + 10 * std::cos(deg / 180 * pi), 250 - 10 * std::sin(deg / 180 * pi), odom,
                       static_cast<ULONGLONG>(k) * 333333);
    }
    finishSpinCheck(1);
    EXPECT_EQ(odometryAgrees(0), sense == 1);
    EXPECT_NEAR(spinRateDegPerS(0), 285.0, 1.0);
  }
  restoreControllerStartValues();
}

struct Frame {
  std::int64_t ms;
  double x, y;
};

std::vector<Frame> recordedFlips() {
  std::ifstream in(std::string(PC_CONTROLLER_FIXTURES) + "/runaway-flips.csv");
  std::vector<Frame> frames;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line[0] == 't') continue;
    Frame f{};
    char comma = 0;
    std::istringstream row(line);
    row >> f.ms >> comma >> f.x >> comma >> f.y;
    frames.push_back(f);
  }
  return frames;
}

// The recorded light of a robot that started facing away: the camera heading flipped
// between two wrong directions while it drove away from (225, 175). The rule must
// turn it on the spot within the sequence, with the screen saying so; without the
// rule the cycle keeps driving it forward.
TEST_F(MotionTest, ARecordedRunAwayIsTurnedBackOnTheSpot) {
  const std::vector<Frame> frames = recordedFlips();
  ASSERT_GT(frames.size(), 100u);
  for (bool rule : {true, false}) {
    SCOPED_TRACE(rule);
    resetControllerState();
    OneRobotCycleTest::SetUp();
    robotDiamPixels = 20;
    setRunAwayRule(rule);
    const std::int64_t start = clock.nowMs();
    // Identification left the light at its first position.
    placeRobot(frames[0].x, frames[0].y, 0);
    std::int64_t turnedAtMs = -1;
    int turnLeft = 0;
    int turnRight = 0;
    std::string screen;
    for (const Frame& f : frames) {
      clock.advanceMs(start + f.ms - clock.nowMs());
      transport.queueParticle(0, f.x, f.y);
      positionControlExec();
      if (targetX[0] != 225) break;  // the step's 4 s ran out
      if (turnedAtMs < 0 && robotMotion(0) == RobotMotion::TurningBack) {
        turnedAtMs = f.ms;
        turnLeft = lspeed[0];
        turnRight = rspeed[0];
        screen = screenNow(1);
      }
    }
    if (!rule) {
      EXPECT_EQ(turnedAtMs, -1);
      continue;
    }
    ASSERT_GE(turnedAtMs, 0) << "never turned back";
    EXPECT_LT(turnedAtMs, 2600);
    EXPECT_EQ(turnLeft, -turnRight) << "a turn on the spot";
    EXPECT_NE(turnLeft, 0);
    EXPECT_NE(screen.find("Heading lost: robot 0 drove away from its target and is turned back toward it (1 times)"),
              std::string::npos)
        << screen;
  }
}

// Robot 0 arrives while robot 1 is still on its way, both past their first
// waypoints. Stepping by robot, robot 0 goes on to its next waypoint in the next
// cycle, without a halt, and robot 1 keeps its target; the fleet's shared step holds
// robot 0 until robot 1 arrives too (or the step time passes), then both go on after
// a halt.
TEST_F(MotionTest, ProgressByRobotStepsEachOnArrivalAndByFleetAllTogether) {
  for (Progress way : {Progress::Robot, Progress::Fleet}) {
    SCOPED_TRACE(way == Progress::Robot ? "robot" : "fleet");
    resetControllerState();
    OneRobotCycleTest::SetUp();
    setProgress(way);
    noteLeftFirstWaypoint(0);
    noteLeftFirstWaypoint(1);
    numRobotsToControl = 2;
    robotAddress[1] = initAddress[1] = 3457;
    patternIndex[1] = 2;
    targetX[1] = 425;
    targetY[1] = 325;
    placeRobot(230, 180, 0);  // at its target (225, 175)
    trackingClient.xPos[1] = trackingClient.xPosPrev[1] = 300;
    trackingClient.yPos[1] = trackingClient.yPosPrev[1] = 325;
    resetTrackingWatchdog(nowTicks());
    for (int cycle = 0; cycle < 2; ++cycle) {
      clock.advanceMs(100);
      transport.queueParticle(0, 230, 180);
      transport.queueParticle(1, 300, 325);
      fake_radio::calls().clear();
      positionControlExec();
    }
    const bool halted = std::count(fake_radio::calls().begin(), fake_radio::calls().end(),
                                   "waitForUpdate(3456,100000)") > 0;
    EXPECT_FALSE(halted);
    EXPECT_EQ(patternIndex[0], way == Progress::Robot ? 1 : 0);
    EXPECT_EQ(patternIndex[1], 2);
    EXPECT_EQ(targetReached[0], way == Progress::Robot ? 0 : 1);

    // Robot 1 arrives: under the fleet's step both go on now, after a halt.
    trackingClient.xPos[1] = trackingClient.xPosPrev[1] = 420;
    for (int cycle = 0; cycle < 2; ++cycle) {
      clock.advanceMs(100);
      transport.queueParticle(0, 230, 180);
      transport.queueParticle(1, 420, 325);
      positionControlExec();
    }
    EXPECT_EQ(patternIndex[0], 1);
    EXPECT_EQ(patternIndex[1], 3);
    EXPECT_EQ(targetNotReachedCount[0], 0);
    EXPECT_EQ(targetNotReachedCount[1], 0);
  }
}

// Stepping by robot from the run's first cycle: a robot driving toward its first
// target keeps it past the step time, however long the leg; standing still for the
// step time, it goes on to the next target, a miss.
TEST_F(MotionTest, ByRobotARobotOnItsWayKeepsItsTargetAndOneThatComesNoCloserGoesOn) {
  setProgress(Progress::Robot);
  double x = 525;  // 300 px from its target (225, 175)
  placeRobot(x, 175, 180);
  resetTrackingWatchdog(nowTicks());
  for (int frame = 0; frame < 60; ++frame) {  // 6 s at 3 px a frame
    clock.advanceMs(100);
    x -= 3;
    transport.queueParticle(0, x, 175);
    positionControlExec();
    ASSERT_EQ(patternIndex[0], 0) << "went on in frame " << frame << ", " << distToTarget[0] << " px away";
  }
  for (int frame = 0; frame < 45; ++frame) {
    clock.advanceMs(100);
    transport.queueParticle(0, x, 175);
    positionControlExec();
  }
  EXPECT_EQ(patternIndex[0], 1);
  EXPECT_EQ(targetNotReachedCount[0], 1);
}

// Stepping by robot, the first waypoints are left together: robot 0, at its first
// one, waits there (no miss), turning on the spot toward its next one, while robot 1
// is on its way to its own; when robot 1 arrives both go on in the same cycle. After
// that robot 0 goes on alone again.
TEST_F(MotionTest, ProgressByRobotLeavesTheFirstWaypointsTogether) {
  setProgress(Progress::Robot);
  numRobotsToControl = 2;
  robotAddress[1] = initAddress[1] = 3457;
  patternIndex[1] = 2;
  targetX[1] = 425;
  targetY[1] = 325;
  resetTrackingWatchdog(nowTicks());
  const auto cycles = [&](double x0, double y0, double x1) {
    for (int cycle = 0; cycle < 4; ++cycle) {
      clock.advanceMs(500);
      placeRobot(x0, y0, 90);  // facing up, its next waypoint (425, 175) to its right
      trackingClient.xPos[1] = trackingClient.xPosPrev[1] = x1;
      trackingClient.yPos[1] = trackingClient.yPosPrev[1] = 325;
      transport.queueParticle(0, x0, y0);
      transport.queueParticle(1, x1, 325);
      positionControlExec();
    }
  };
  cycles(230, 180, 300);  // robot 0 at its first target (225, 175)
  EXPECT_EQ(patternIndex[0], 0);
  EXPECT_EQ(targetReached[0], 1);
  EXPECT_EQ(patternIndex[1], 2);
  EXPECT_GT(lspeed[0], 0) << "a clockwise turn";
  EXPECT_EQ(lspeed[0], -rspeed[0]);

  cycles(230, 180, 420);
  EXPECT_EQ(patternIndex[0], 1);
  EXPECT_EQ(patternIndex[1], 3);
  EXPECT_EQ(targetNotReachedCount[0], 0);
  EXPECT_EQ(targetNotReachedCount[1], 0);

  cycles(420, 180, 420);  // robot 0 at (425, 175), robot 1 far from (225, 325)
  EXPECT_EQ(patternIndex[0], 2);
  EXPECT_EQ(patternIndex[1], 3);
}

// A halt of all robots stops every robot's wheels before it waits for any of them, so
// one following another is not left driving into it meanwhile.
TEST_F(MotionTest, AHaltStopsEveryRobotsWheelsBeforeAnyWait) {
  numRobotsToControl = 3;
  robotAddress[1] = 3457;
  robotAddress[2] = 3458;
  fake_radio::calls().clear();
  stopAllRobotWheels();
  const std::vector<std::string>& calls = fake_radio::calls();
  const auto firstWait = std::find_if(calls.begin(), calls.end(),
                                      [](const std::string& c) { return c.rfind("waitForUpdate(", 0) == 0; });
  EXPECT_EQ(std::count(calls.begin(), firstWait, std::string("setRightSpeed(3458,0)")), 1);
  EXPECT_EQ(std::count(firstWait, calls.end(), std::string("waitForUpdate(3458,100000)")), 1);
}

// Two robots head-on, closer than the safety distance: both give way by turning, the
// screen counts it, and a step they spent yielding is not a missed target.
TEST_F(MotionTest, YieldingRobotsTurnAwayAndMissNoStep) {
  placeTwoRobotsHeadOn();
  resetTrackingWatchdog(nowTicks());
  cycleWithData();
  EXPECT_EQ(robotMotion(0), RobotMotion::Yielding);
  EXPECT_EQ(robotMotion(1), RobotMotion::Yielding);
  EXPECT_EQ(lspeed[0], -rspeed[0]);
  EXPECT_EQ(lspeed[1], -rspeed[1]);
  const std::string screen = screenNow(2);
  EXPECT_NE(screen.find("Yielding: robot 0 gives way to a robot ahead (1 times)"), std::string::npos) << screen;
  EXPECT_NE(screen.find("Yielding: robot 1 gives way to a robot ahead (1 times)"), std::string::npos) << screen;

  clock.advanceMs(4100);
  trackingClient.xPos[0] += 0.01;  // still seen
  transport.queueParticle(0, trackingClient.xPos[0], 250);
  transport.queueParticle(1, 328, 250);
  positionControlExec();
  EXPECT_EQ(targetNotReachedCount[0], 0);
  EXPECT_EQ(targetNotReachedCount[1], 0);
}

// With the odometry-aided law, a robot the safety filter holds goes on from the aligned
// heading (here the truth, 0 and 180 deg), not from the law's own drifted one (40 deg
// off), and counts its confidence in the camera afresh.
TEST_F(MotionTest, AYieldingRobotGoesOnFromTheAlignedHeading) {
  setHeadingEstimator(HeadingEstimator::CameraWithOdometry);
  placeTwoRobotsHeadOn();
  for (unsigned int i = 0; i < 2; ++i) {
    LightSample light;
    light.xPx = trackingClient.xPos[i];
    light.yPx = trackingClient.yPos[i];
    light.odometryDeg = 0;
    startHeadingAlignment(i, i == 0 ? 0.0 : 180.0, light, false, 0.0, 0.0);
    robTheta[i] = robThetaPrev[i] = 0;
    estOrientConfCounter[i] = 3;
  }
  filteredTheta[0] = 40;
  filteredTheta[1] = 220;
  resetTrackingWatchdog(nowTicks());
  cycleWithData();
  ASSERT_EQ(robotMotion(0), RobotMotion::Yielding);
  ASSERT_EQ(robotMotion(1), RobotMotion::Yielding);
  EXPECT_DOUBLE_EQ(filteredTheta[0], 0.0);
  EXPECT_DOUBLE_EQ(filteredTheta[1], 180.0);
  EXPECT_EQ(estOrientConfCounter[0], 0u);
  EXPECT_EQ(estOrientConfCounter[1], 0u);
}

// With the odometry-aided law and the safety filter in use, a robot that has not left its
// spin's spot steers by the light's direction to its spin centre (here 0 deg), not
// by the camera's seed (40 deg off). Without the filter the aligned pose is not kept
// up, and the law's own heading stays.
TEST_F(MotionTest, ARobotOnItsSpinSpotSteersByTheSpinCentresHeading) {
  for (bool guard : {true, false}) {
    SCOPED_TRACE(guard);
    resetControllerState();
    OneRobotCycleTest::SetUp();
    setHeadingEstimator(HeadingEstimator::CameraWithOdometry);
    placeTwoRobotsHeadOn();
    setSpacingGuard(guard);
    trackingClient.xPos[1] = trackingClient.xPosPrev[1] = 500;  // far from robot 0
    for (unsigned int i = 0; i < 2; ++i) {
      LightSample light;
      light.xPx = trackingClient.xPos[i];
      light.yPx = trackingClient.yPos[i];
      startHeadingAlignment(i, 40.0, light, i == 0, light.xPx + 10.0, light.yPx);
      robTheta[i] = robThetaPrev[i] = 0;
      filteredTheta[i] = 40;
    }
    resetTrackingWatchdog(nowTicks());
    cycleWithData();
    ASSERT_EQ(robotMotion(0), RobotMotion::Driving);
    if (guard) {
      EXPECT_DOUBLE_EQ(filteredTheta[0], 0.0);
      EXPECT_EQ(estOrientConfCounter[0], 0u);
    } else {
      EXPECT_NEAR(filteredTheta[0], 40.0, 1e-9);
    }
    EXPECT_NEAR(filteredTheta[1], 40.0, 1e-9) << "no spin centre: the law's own heading";
  }
}

}  // namespace

// The pose filter through the control cycle: the robot drives along +x at 40 units
// (its light one frame of 33 ms and 1.3 px on each time); the law steers by the
// filter's pose, which carries its uncertainty to the telemetry's belief and which
// the others read as robotPose.
TEST_F(MotionTest, TheFilterGivesTheLawItsPoseAndTheBeliefItsUncertainty) {
  setHeadingEstimator(HeadingEstimator::Filter);
  robotDiamPixels = 20;
  targetX[0] = 600;
  targetY[0] = 250;
  poseEstimator().restartHeading(0, 0.0);
  for (int k = 0; k < 60; ++k) {
    const double light = 200.0 + 1.3 * k;
    clock.advanceMs(33);
    transport.queue("$STEP_START\r\n$FRAMENUMBER," + std::to_string(k + 1) + "\r\n$PARTICLE,0," +
                    std::to_string(light) + ",250.0\r\n$STEP_STOP\r\n");
    positionControlExec();
    lspeed[0] = rspeed[0] = 40;  // what the robot drove by, whatever the law said
  }
  const PoseEstimate& pose = robotPose(0);
  // The light is at 276.7 now, the centre 10 px ahead and a delay's way further on.
  EXPECT_NEAR(pose.x, 286.7 + 40.0 * (1.3 / 0.033 / 40.0) * cameraDelayMs() / 1000.0, 2.0);
  EXPECT_NEAR(pose.y, 250.0, 1.0);
  EXPECT_NEAR(wrap180(pose.headingDeg), 0.0, 3.0);
  EXPECT_GT(pose.centreSdPx, 0.0);
  EXPECT_LT(pose.centreSdPx, 3.0);
  EXPECT_DOUBLE_EQ(trackingClient.xCenter[0], pose.x);
  EXPECT_DOUBLE_EQ(filteredTheta[0], pose.headingDeg);
  const RobotBelief b = describeRobot(0, clock.intervalTicks());
  EXPECT_DOUBLE_EQ(b.uncertaintyPx, pose.centreSdPx);
  EXPECT_DOUBLE_EQ(b.headingDeg, pose.headingDeg);
}

// After the calibration spin the filter starts where the light circled, pointing from
// the light to that centre, whatever the seed said (the seed takes the light the
// camera's delay still shows turning); until the spin's end has shown, the camera's
// pose stands, its centre anywhere within a radius.
TEST_F(MotionTest, TheFilterStartsFromTheSpinsCircleOnceTheSpinsEndHasShown) {
  setHeadingEstimator(HeadingEstimator::Filter);
  robotDiamPixels = 20;
  const ULONGLONG command64 = clock.intervalTicks();
  beginSpinMeasurement(0, command64, 310.0, 250.0);
  for (int k = 1; k <= 60; ++k) {
    // At rest for 0.1 s, then round (300, 250) at 5 rad/s.
    const double turned = std::max(0.0, k / 30.0 - 0.1) * 5.0;
    recordSpinLight(0, 300.0 + 10.0 * std::cos(turned), 250.0 - 10.0 * std::sin(turned),
                    command64 + static_cast<ULONGLONG>(k) * 333333ULL);
  }
  const SpinFindings spin = finishSpinMeasurement(1, command64 + 20000000ULL);
  noteSpinFindings(spin.delayMs, spin.lightRadiusPx);
  ASSERT_NEAR(cameraDelayMs(), 100.0, 2.0);
  poseEstimator().restartHeading(0, 200.0);
  clock.advanceMs(2050);  // the spin stopped 50 ms ago: its end has not shown
  transport.queue("$STEP_START\r\n$FRAMENUMBER,70\r\n$PARTICLE,0,300.0,260.0\r\n$STEP_STOP\r\n");
  positionControlExec();
  EXPECT_DOUBLE_EQ(robotPose(0).centreSdPx, 10.0);
  lspeed[0] = rspeed[0] = 0;  // it stood still meanwhile, whatever the law said
  clock.advanceMs(150);
  transport.queue("$STEP_START\r\n$FRAMENUMBER,75\r\n$PARTICLE,0,300.0,260.0\r\n$STEP_STOP\r\n");
  positionControlExec();
  const PoseEstimate& pose = robotPose(0);
  EXPECT_NEAR(pose.x, 300.0, 0.5);
  EXPECT_NEAR(pose.y, 250.0, 0.5);
  EXPECT_NEAR(pose.headingDeg, 90.0, 1.0);
  EXPECT_LT(pose.centreSdPx, 2.0);
}
