// The commands from the broker as the main loop applies them.
#include <gtest/gtest.h>

#include <string>

#include "ControllerTestState.h"
#include "MqttCommands.h"
#include "RobotCourses.h"

namespace {

class MqttCommandsTest : public ControllerTest {
 protected:
  void SetUp() override {
    ControllerTest::SetUp();
    numRobotsToControl = 1;
    robotAddress[0] = 3456;
  }
  const mqtt_text::Topics topics{"left"};
};

// Robots that step as a fleet take no course of their own: the same message that
// gives the robot its course otherwise is refused, saying why, and changes nothing.
TEST_F(MqttCommandsTest, WaypointsAreRefusedUnderFleetProgressWithTheReason) {
  const mqtt_commands::Inbound in{"positioncontrol/left/robot/3456/waypoints", R"({"points": [[200, 150]]})"};

  const mqtt_commands::Outcome refused = mqtt_commands::apply({&topics, ImageSize{}, true}, in);
  EXPECT_EQ(refused.answer.topic, "positioncontrol/left/robot/3456/waypoints/result");
  EXPECT_EQ(refused.answer.payload,
            R"({"accepted":false,"reason":"the robots step as a fleet (--progress fleet): no robot takes waypoints )"
            R"(of its own"})");
  EXPECT_EQ(refused.answer.qos, 1);
  EXPECT_FALSE(robot_courses::hasOwn(0));

  EXPECT_EQ(mqtt_commands::apply({&topics, ImageSize{}, false}, in).answer.payload, R"({"accepted":true})");
  EXPECT_TRUE(robot_courses::hasOwn(0));
}

}  // namespace
