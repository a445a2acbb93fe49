// The latched stop and a robot's own course, in fake time: one robot, address 3456,
// 100 px left of its target (225, 175), heading straight at it: the wheel law
// drives it with 60 and 60.
#include <string>
#include <vector>

#include "ControllerTestState.h"
#include "RemoteStop.h"
#include "RobotCourses.h"
#include "RobotRecord.h"

namespace {

using Calls = std::vector<std::string>;

class RemoteStopTest : public OneRobotCycleTest {
 protected:
  void SetUp() override {
    OneRobotCycleTest::SetUp();
    placeRobot(125, 175, 0);
  }
  // The wheel commands of one cycle with data, after ms [ms] of fake time.
  Calls wheelsAfter(std::int64_t ms) {
    clock.advanceMs(ms);
    fake_radio::calls().clear();
    cycleWithData();
    Calls wheels = fake_radio::callsStartingWith("setLeftSpeed");
    for (const std::string& c : fake_radio::callsStartingWith("setRightSpeed")) wheels.push_back(c);
    return wheels;
  }
};

TEST_F(RemoteStopTest, LatchSendsZeroAtOnceAndHoldsForMinutesWithoutStepsOrIdentification) {
  EXPECT_EQ(wheelsAfter(0), (Calls{"setLeftSpeed(3456,60)", "setRightSpeed(3456,60)"}));

  fake_radio::calls().clear();
  remote_stop::latch();
  // In the same pass, without waiting on the radio.
  EXPECT_EQ(fake_radio::calls(), (Calls{"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)"}));

  // Five minutes of cycles: a step would be due every 4 s and the fifth miss would
  // start an identification that spins the robot.
  for (int k = 0; k < 600; ++k) {
    ASSERT_EQ(wheelsAfter(500), (Calls{"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)"})) << "cycle " << k;
    ASSERT_TRUE(fake_radio::callsStartingWith("waitForUpdate").empty()) << "a step's halt in cycle " << k;
  }
  EXPECT_EQ(patternIndex[0], 0);
  EXPECT_EQ(targetNotReachedCount[0], 0);
  EXPECT_EQ(identifyRobotParticlesFlag, 0);

  remote_stop::release();
  EXPECT_FALSE(remote_stop::latched());
  EXPECT_EQ(wheelsAfter(100), (Calls{"setLeftSpeed(3456,60)", "setRightSpeed(3456,60)"}));
  // The step timer started again at the release: no step 3.9 s later, one at 4 s.
  wheelsAfter(3800);
  EXPECT_EQ(patternIndex[0], 0);
  wheelsAfter(100);
  EXPECT_EQ(patternIndex[0], 1);
}

TEST_F(RemoteStopTest, OwnCourseStepsOnArrivalAndHoldsAtItsLastPoint) {
  robot_courses::Course course;
  course.points = {{300, 200, LedColour::Blue}, {400, 200, LedColour::Green}};
  robot_courses::give(0, course);
  EXPECT_EQ(targetX[0], 300);

  placeRobot(300, 200, 0);
  wheelsAfter(100);  // arrives at point 0
  EXPECT_EQ(targetReached[0], 1);
  EXPECT_EQ(blueLed[0], 1) << "the LED fades toward the point's own colour";
  wheelsAfter(100);  // heads for point 1
  EXPECT_EQ(patternIndex[0], 1);
  EXPECT_EQ(targetX[0], 400);
  EXPECT_EQ(greenLed[0], 1);

  placeRobot(400, 200, 0);
  // The fleet's timed step does not move it, and its misses are not counted.
  for (int k = 0; k < 40; ++k) {
    ASSERT_EQ(wheelsAfter(500), (Calls{"setLeftSpeed(3456,0)", "setRightSpeed(3456,0)"})) << "cycle " << k;
  }
  EXPECT_EQ(patternIndex[0], 1);
  EXPECT_EQ(targetX[0], 400);
  EXPECT_EQ(identifyRobotParticlesFlag, 0);

  course.loop = true;
  robot_courses::give(0, course);
  placeRobot(300, 200, 0);
  wheelsAfter(100);
  wheelsAfter(100);
  placeRobot(400, 200, 0);
  wheelsAfter(100);
  wheelsAfter(100);
  EXPECT_EQ(patternIndex[0], 0) << "a loop goes back to its first point";
}

TEST_F(RemoteStopTest, OwnCourseStaysWithItsRobotWhenTheRowsAreRefiled) {
  numRobotsToControl = 2;
  robotAddress[1] = 4000;
  resetRobotRecords(robotAddress, 2);
  robot_courses::Course course;
  course.points = {{300, 200, LedColour::Red}};
  robot_courses::give(1, course);
  // Identification filed the robots the other way round.
  robotAddress[0] = 4000;
  robotAddress[1] = kAddress;
  refileRobotRecords(robotAddress, 2);
  robot_courses::applyOwnCourses();
  EXPECT_TRUE(robot_courses::hasOwn(0));
  EXPECT_FALSE(robot_courses::hasOwn(1));
  EXPECT_EQ(targetX[0], 300);
}

}  // namespace
