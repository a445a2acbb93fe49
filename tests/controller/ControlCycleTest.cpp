// The control cycle in fake time: one robot, address 3456, first target (225, 175).
// Robot diameter 0 puts the centre on the particle, so the geometry is exact.
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ControllerTestState.h"
#include "RunState.h"

namespace {

using Calls = std::vector<std::string>;

const Calls kCycleCalls = {"setRed(3456,1)",        "setGreen(3456,0)",      "setBlue(3456,0)",
                           "setLeftSpeed(3456,47)", "setRightSpeed(3456,61)", "getAllProximity(3456)",
                           "getBatteryPercent(3456)", "getOdomTheta(3456)",   "disableObstacleAvoidance(3456)"};
const Calls kHalt = {"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)", "waitForUpdate(3456,100000)"};

using ControlCycleTest = OneRobotCycleTest;

TEST_F(ControlCycleTest, NothingToReadChangesOnlyTheReceiveResult) {
  placeRobot(125, 175, 315);
  std::memset(server_reply, 'x', 300);
  const ULONGLONG before = currTime64;
  clock.advanceMs(5000);  // a step would be due if the cycle went on

  positionControlExec();

  EXPECT_EQ(recv_size, -1);
  EXPECT_EQ(currTime64, before);
  EXPECT_EQ(controllerFreq, 0.0);
  EXPECT_FALSE(run_state::trackingConnectionClosed());
  EXPECT_EQ(patternIndex[0], 0);
  EXPECT_TRUE(fake_radio::calls().empty());
  EXPECT_EQ(server_reply[0], 'x');
}

TEST_F(ControlCycleTest, ClosedConnectionSetsTheFlagAndSendsNothing) {
  transport.closeByPeer();
  clock.advanceMs(5000);

  positionControlExec();

  EXPECT_EQ(recv_size, 0);
  EXPECT_TRUE(run_state::trackingConnectionClosed());
  EXPECT_EQ(currTime64, 0u);
  EXPECT_TRUE(fake_radio::calls().empty());
}

TEST_F(ControlCycleTest, CycleWithDataCommandsInOrderReadsBackAndClearsTheBuffer) {
  placeRobot(125, 175, 315);  // 100 px short of the target, rotation 45
  fake_radio::sensors().batteryPercent = 87;
  fake_radio::sensors().odomTheta = 33;
  robTheta[0] = 12;

  cycleWithData();

  EXPECT_EQ(fake_radio::calls(), kCycleCalls);
  EXPECT_EQ(batteryLevel[0], 87u);
  EXPECT_EQ(robThetaPrev[0], 12);
  EXPECT_EQ(robTheta[0], 33);
  for (int k = 0; k < 300; ++k) ASSERT_EQ(server_reply[k], 0) << "byte " << k;
}

TEST_F(ControlCycleTest, WheelLawWorkedNumbers) {
  // Particle on the target's row, left of it: bearing 0, so rotation = -heading.
  struct Row {
    const char* name;
    double x, heading;
    int desired, left, right;
  } rows[] = {
      // 20 + 100 * 0.2 = 40; kRot = 20/30 * 0.1 + 0.1; T = trunc(7.5) = 7;
      // F = 40 + 20 cos 45 = 54.14.
      {"distance 100, rotation 45", 125, 315, 40, 47, 61},
      // 20 + 60 * 0.2 = 32; kRot 0.14; T = trunc(-23.8) = -23; F = 32 + 20 cos 170 = 12.30;
      // right 12.30 - 23 = -10.7 truncates to -10.
      {"distance 60, rotation -170", 165, 170, 32, 35, -10},
      // 20 + 300 * 0.2 = 80 clamps to 50; F = 70, T = 0.
      {"distance 300, rotation 0", -75, 0, 50, 70, 70},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    rotToTargetPrev[0] = 0;
    placeRobot(row.x, 175, row.heading);
    cycleWithData();
    EXPECT_EQ(desiredSpeed, row.desired);
    EXPECT_EQ(lspeed[0], row.left);
    EXPECT_EQ(rspeed[0], row.right);
    EXPECT_EQ(fake_radio::commandsOf(kAddress).left, row.left);
    EXPECT_EQ(fake_radio::commandsOf(kAddress).right, row.right);
  }
  EXPECT_DOUBLE_EQ(kRot, 0.2);  // recomputed for the last row: maxSpeed doubles the gain
}

TEST_F(ControlCycleTest, WheelSpeedsAreClampedToHundred) {
  maxSpeed = 200;  // lets the forward term exceed the wheel limit
  baseSpeed = 20;
  placeRobot(-1000, 175, 0);
  cycleWithData();
  EXPECT_EQ(lspeed[0], 100);
  EXPECT_EQ(rspeed[0], 100);
  EXPECT_EQ(fake_radio::commandsOf(kAddress).left, 100);
}

TEST_F(ControlCycleTest, HostileTrackerValuesNeverReachAnIntegerConversionUnclamped) {
  // An unclamped conversion of inf or NaN gives INT_MIN on common hardware: the robot
  // would crawl at base speed toward an infinitely far target, or reverse at full
  // speed on a NaN rotation.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Row {
    const char* name;
    double x, y, heading;
    int desired;       // infinite or huge distance: full speed; NaN distance: base speed
    bool wheelsStill;  // NaN rotation: both wheels 0
  } rows[] = {{"DBL_MAX position", DBL_MAX, DBL_MAX, 45, 50, false},
              {"-DBL_MAX position", -DBL_MAX, 175, 10, 50, false},
              {"infinite position", inf, -inf, 0, 50, false},
              {"NaN heading (centre NaN too)", 100, 175, nan, 20, true},
              {"NaN position", nan, nan, nan, 20, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    placeRobot(row.x, row.y, row.heading);
    cycleWithData();
    EXPECT_EQ(desiredSpeed, row.desired);
    EXPECT_LE(std::abs(lspeed[0]), 100);
    EXPECT_LE(std::abs(rspeed[0]), 100);
    if (row.wheelsStill) {
      EXPECT_EQ(lspeed[0], 0);
      EXPECT_EQ(rspeed[0], 0);
    }
    // The rotation filter must not keep the robot from following good data again.
    placeRobot(125, 175, 315);
    cycleWithData();
    EXPECT_EQ(lspeed[0], 47);
    EXPECT_EQ(rspeed[0], 61);
  }
}

TEST_F(ControlCycleTest, ArrivalAtExactlyTheThresholdStopsAndTheNextDataCycleSteps) {
  placeRobot(170, 175, 0);  // 55.0 px from (225, 175)
  cycleWithData();
  EXPECT_EQ(targetReached[0], 1);
  EXPECT_EQ(lspeed[0], 0);
  EXPECT_EQ(rspeed[0], 0);
  EXPECT_DOUBLE_EQ(kRot, 0.15);  // kept: the wheel law did not run
  EXPECT_EQ(patternIndex[0], 0);

  fake_radio::calls().clear();
  clock.advanceMs(100);
  cycleWithData();
  const Calls& calls = fake_radio::calls();
  ASSERT_GE(calls.size(), 3u);
  EXPECT_EQ(Calls(calls.begin(), calls.begin() + 3), kHalt);
  EXPECT_EQ(patternIndex[0], 1);
  EXPECT_EQ(targetX[0], 425);
  EXPECT_EQ(targetY[0], 175);
  EXPECT_EQ(targetReached[0], 0);  // 255 px from the new target
  EXPECT_EQ(targetNotReachedCount[0], 0);
  EXPECT_EQ(nextStepTime64, currTime64);
}

TEST_F(ControlCycleTest, StepAfterFourWholeSecondsCountsAMiss) {
  placeRobot(125, 175, 315);
  clock.advanceMs(3999);
  cycleWithData();
  EXPECT_EQ(patternIndex[0], 0);
  EXPECT_EQ(fake_radio::calls(), kCycleCalls);

  clock.advanceMs(1);
  fake_radio::calls().clear();
  cycleWithData();
  EXPECT_EQ(patternIndex[0], 1);
  EXPECT_EQ(targetNotReachedCount[0], 1);
  ASSERT_GE(fake_radio::calls().size(), 3u);
  EXPECT_EQ(Calls(fake_radio::calls().begin(), fake_radio::calls().begin() + 3), kHalt);
  EXPECT_EQ(fake_radio::calls().size(), 3 + kCycleCalls.size());
}

TEST_F(ControlCycleTest, PatternIndexAdvancesAndWrapsToTheFirstPoint) {
  struct Row {
    unsigned char from, to;
    int x, y;
  } rows[] = {{0, 1, 425, 175}, {1, 2, 425, 325}, {2, 3, 225, 325}, {3, 0, 225, 175}, {7, 0, 225, 175}};
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.from));
    patternIndex[0] = row.from;
    targetReached[0] = 1;  // arrived: the cycle steps at once
    cycleWithData();
    EXPECT_EQ(patternIndex[0], row.to);
    EXPECT_EQ(targetX[0], row.x);
    EXPECT_EQ(targetY[0], row.y);
  }
}

TEST_F(ControlCycleTest, StepTakesTheTargetFromTheTableOfTheCurrentSize) {
  const int sizes[3][2] = {{1, 2}, {3, 4}, {5, 6}};
  patternXSmall[1] = sizes[0][0];
  patternYSmall[1] = sizes[0][1];
  patternXMiddle[1] = sizes[1][0];
  patternYMiddle[1] = sizes[1][1];
  patternXBig[1] = sizes[2][0];
  patternYBig[1] = sizes[2][1];
  for (unsigned char size = 0; size < 3; ++size) {
    SCOPED_TRACE(static_cast<int>(size));
    currPatternSize = size;
    patternIndex[0] = 0;
    targetReached[0] = 1;
    cycleWithData();
    EXPECT_EQ(targetX[0], sizes[size][0]);
    EXPECT_EQ(targetY[0], sizes[size][1]);
  }
}

TEST_F(ControlCycleTest, PatternSizeScheduleTicksAfterSixWholeSeconds) {
  clock.advanceMs(5999);
  cycleWithData();
  EXPECT_EQ(patternState, 0);
  EXPECT_EQ(currPatternSize, 0);

  // Four ticks, 6 s apart, make four missed steps: one short of re-identification.
  const unsigned char expectedSize[] = {1, 2, 1, 0};
  const unsigned char expectedState[] = {1, 2, 3, 0};
  clock.advanceMs(1);
  for (int tick = 0; tick < 4; ++tick) {
    SCOPED_TRACE(tick);
    cycleWithData();
    EXPECT_EQ(currPatternSize, expectedSize[tick]);
    EXPECT_EQ(patternState, expectedState[tick]);
    EXPECT_EQ(changePatternTime64, currTime64);
    clock.advanceMs(6000);
  }
}

TEST_F(ControlCycleTest, RateCountsParticleZeroReportsParsedBeforeThisCycle) {
  trackingClient.packetCount[0] = 30;
  clock.advanceMs(999);
  cycleWithData();
  EXPECT_EQ(controllerFreq, 0.0);  // under one whole second: no measurement
  EXPECT_EQ(trackingClient.getPacketCount(0), 30u);

  clock.advanceMs(501);
  transport.queueParticle(0, 125, 175);  // parsed after the count is taken
  positionControlExec();
  EXPECT_DOUBLE_EQ(controllerFreq, 1000.0 / (1500.0 / 30));  // 20 Hz
  EXPECT_EQ(trackingClient.getPacketCount(0), 1u);
  EXPECT_EQ(controlFreqUpdateTime64, currTime64);

  trackingClient.resetPacketCount(0);
  clock.advanceMs(1000);
  cycleWithData();
  EXPECT_EQ(controllerFreq, 0.0);  // no report of particle 0 in the window
}

TEST_F(ControlCycleTest, ObstacleAvoidanceFollowsTheFrontSensorsOnly) {
  struct Row {
    int sensor;
    unsigned int value;
    bool on;
  } rows[] = {{0, 800, true}, {1, 800, true}, {7, 800, true}, {0, 799, false},
              {2, 1023, false}, {3, 1023, false}, {6, 1023, false}};
  placeRobot(125, 175, 315);
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "sensor " << row.sensor << " = " << row.value);
    fake_radio::sensors() = fake_radio::Sensors{};
    fake_radio::sensors().proximity[row.sensor] = row.value;
    fake_radio::calls().clear();
    cycleWithData();
    EXPECT_EQ(proxValue[0][row.sensor], row.value);
    EXPECT_EQ(fake_radio::calls().back(),
              row.on ? "enableObstacleAvoidance(3456)" : "disableObstacleAvoidance(3456)");
  }
}

TEST_F(ControlCycleTest, MissesBelowTheLimitOnlyAdvanceTheTarget) {
  for (int step = 1; step <= 4; ++step) {
    SCOPED_TRACE(step);
    clock.advanceMs(4000);
    cycleWithData();
    EXPECT_EQ(targetNotReachedCount[0], step);
    EXPECT_EQ(identifyRobotParticlesFlag, 0);
  }
  EXPECT_EQ(patternIndex[0], 0);  // four steps: once round the rectangle
}

TEST_F(ControlCycleTest, LogRowIsWrittenOnlyWhileTheLogIsOn) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  placeRobot(125, 175, 315);
  cycleWithData();  // log off: nothing written
  logFile = sink;
  printToFileFlag = 1;
  cycleWithData();
  printToFileFlag = 0;
  logFile = nullptr;
  std::rewind(sink);
  char text[256] = {};
  const std::size_t n = std::fread(text, 1, sizeof text - 1, sink);
  std::fclose(sink);
  EXPECT_EQ(std::string(text, n), "0,125.00,175.00,315.00, 225, 175, 100.00, 45.00,+47,+61\n");
}

}  // namespace
