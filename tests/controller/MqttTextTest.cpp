// What the MQTT client sends and reads: the payloads as literal texts, the waypoints
// message as a table of good and bad payloads, and the per-robot publish rate.
#include <gtest/gtest.h>

#include <string>

#include "MqttMessages.h"
#include "PublishRate.h"
#include "WaypointsMessage.h"

namespace {

TEST(MqttTextTest, StatusRobotStateAlertAndResultAreTheseTexts) {
  SYSTEMTIME t{2026, 1, 4, 1, 9, 5, 7, 42};
  const std::string time = mqtt_text::isoTime(t);
  EXPECT_EQ(time, "2026-01-01T09:05:07.042Z");
  EXPECT_EQ(mqtt_text::statusJson(mqtt_text::ArenaState::Driving, {3456, 3457}, "1.2.0", time),
            R"({"state":"driving","robots":2,"addresses":[3456,3457],"version":"1.2.0","time":"2026-01-01T09:05:07.042Z"})");
  EXPECT_EQ(mqtt_text::offlineJson(), R"({"state":"offline"})");

  mqtt_text::RobotState r;
  r.time = t;
  r.frame = 1234;
  r.xPx = 312.504;  // to the hundredth
  r.yPx = 240;
  r.headingDeg = 89.996;
  r.state = "driving";
  r.target = 2;
  r.targetXPx = 425;
  r.targetYPx = 325;
  r.distPx = 118.25;
  r.left = 47;
  r.right = -61;
  r.battery = 87;
  r.ageS = 0.0334;
  EXPECT_EQ(mqtt_text::robotStateJson(r),
            R"({"time":"2026-01-01T09:05:07.042Z","frame":1234,"x_px":312.5,"y_px":240.0,"heading_deg":90.0,)"
            R"("state":"driving","target":2,"target_x_px":425,"target_y_px":325,"dist_px":118.25,"left":47,)"
            R"("right":-61,"battery":87,"age_s":0.033})");

  EXPECT_EQ(mqtt_text::alertJson(time, "Tracking lost: robot 0 \"x\"", true),
            R"({"time":"2026-01-01T09:05:07.042Z","text":"Tracking lost: robot 0 \"x\"","active":true})");
  EXPECT_EQ(mqtt_text::waypointsResultJson(true, "ignored"), R"({"accepted":true})");
  EXPECT_EQ(mqtt_text::waypointsResultJson(false, "the message is not JSON"),
            R"({"accepted":false,"reason":"the message is not JSON"})");
}

TEST(MqttTextTest, TopicsAndTheAddressOfAWaypointsTopic) {
  const mqtt_text::Topics topics("left");
  EXPECT_EQ(topics.status, "positioncontrol/left/status");
  EXPECT_EQ(topics.stop, "positioncontrol/left/command/stop");
  EXPECT_EQ(topics.waypointsFilter, "positioncontrol/left/robot/+/waypoints");
  EXPECT_EQ(topics.robotState(3456), "positioncontrol/left/robot/3456/state");
  EXPECT_EQ(topics.waypointsResult(3456), "positioncontrol/left/robot/3456/waypoints/result");
  int address = 0;
  EXPECT_TRUE(topics.waypointsAddress("positioncontrol/left/robot/3456/waypoints", &address));
  EXPECT_EQ(address, 3456);
  for (const char* other : {"positioncontrol/left/robot//waypoints", "positioncontrol/left/robot/x1/waypoints",
                            "positioncontrol/right/robot/3456/waypoints", "positioncontrol/left/robot/1234567890/waypoints"}) {
    EXPECT_FALSE(topics.waypointsAddress(other, &address)) << other;
  }
}

struct PayloadCase {
  const char* payload;
  const char* reason;  // nullptr: accepted
};

TEST(WaypointsMessageTest, GoodAndBadPayloads) {
  const std::string thirtyThree = [] {
    std::string s = R"({"points": [)";
    for (int k = 0; k < 33; ++k) s += std::string(k ? "," : "") + "[10, 10]";
    return s + "]}";
  }();
  const PayloadCase cases[] = {
      {R"({"points": [[300, 200]]})", nullptr},
      {R"({"points": [[0, 0], [639, 479]], "loop": true})", nullptr},
      {R"({"points": [{"x": 10, "y": 20, "colour": "cyan"}, {"x": 30.0, "y": 40}]})", nullptr},
      {"", "the message is not JSON"},
      {"stop", "the message is not JSON"},
      {R"({"points": [[1, 2]])", "the message is not JSON"},
      {R"([[1, 2]])", "the message must be a JSON object with \"points\""},
      {R"({"loop": true})", "\"points\" must be a list of points"},
      {R"({"points": "1 2"})", "\"points\" must be a list of points"},
      {R"({"points": []})", "\"points\" holds 0 points; 1 to 32 are allowed"},
      {thirtyThree.c_str(), "\"points\" holds 33 points; 1 to 32 are allowed"},
      {R"({"points": [[1, 2]], "speed": 3})", "unknown key \"speed\" (points, loop)"},
      {R"({"points": [[1, 2]], "loop": "yes"})", "\"loop\" must be true or false"},
      {R"({"points": [[1, 2, 3]]})", "point 1: [x, y] needs exactly two numbers"},
      {R"({"points": [[1, 2], ["1", 2]]})", "point 2: x and y must be whole numbers of pixels"},
      {R"({"points": [[1.5, 2]]})", "point 1: x and y must be whole numbers of pixels"},
      {R"({"points": [[1e300, 2]]})", "point 1: x and y must be whole numbers of pixels"},
      {R"({"points": [null]})", "point 1: a point is [x, y] or {\"x\": x, \"y\": y}"},
      {R"({"points": [{"x": 1}]})", "point 1: needs \"x\" and \"y\""},
      {R"({"points": [{"x": 1, "y": 2, "z": 3}]})", "point 1: unknown key \"z\" (x, y, colour)"},
      {R"({"points": [{"x": 1, "y": 2, "colour": "pink"}]})",
       "point 1: \"colour\" must be red, green, blue, yellow, cyan, magenta or white"},
      {R"({"points": [[640, 100]]})", "point 1: (640, 100) lies outside the 640x480 image"},
      {R"({"points": [[10, -1]]})", "point 1: (10, -1) lies outside the 640x480 image"},
  };
  for (const PayloadCase& c : cases) {
    SCOPED_TRACE(c.payload);
    robot_courses::Course course;
    course.points = {{1, 1, LedColour::White}};
    std::string reason;
    const bool ok = parseWaypointsMessage(c.payload, ImageSize{}, &course, &reason);
    if (c.reason == nullptr) {
      EXPECT_TRUE(ok) << reason;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_EQ(reason, c.reason);
      ASSERT_EQ(course.points.size(), 1u) << "a refused message changes nothing";
    }
  }
  robot_courses::Course course;
  std::string reason;
  ASSERT_TRUE(parseWaypointsMessage(R"({"points": [{"x": 10, "y": 20, "colour": "cyan"}, [30, 40]], "loop": true})",
                                    ImageSize{}, &course, &reason));
  ASSERT_EQ(course.points.size(), 2u);
  EXPECT_EQ(course.points[0].colour, LedColour::Cyan);
  EXPECT_EQ(course.points[1].x, 30);
  EXPECT_EQ(course.points[1].colour, LedColour::Red);
  EXPECT_TRUE(course.loop);
  EXPECT_FALSE(parseWaypointsMessage(std::string(kMaxWaypointsPayload + 1, ' '), ImageSize{}, &course, &reason));
  EXPECT_EQ(reason, "the message is larger than 65536 bytes");
}

TEST(PublishRateTest, TenAFrameRateLoopAveragesTheRateAndNeverExceedsIt) {
  // 10 Hz in a loop of 30 frames a second [100-ns ticks]: 10 of 30 passes in one
  // second, though 100 ms is not a whole number of 33.3 ms frames.
  const PublishRate rate(10);
  const ULONGLONG kFrame64 = 333333;
  PublishSlot robot0;
  int published = 0;
  for (int k = 0; k < 300; ++k) {
    if (rate.due(robot0, 1000000000ULL + static_cast<ULONGLONG>(k) * kFrame64)) ++published;
  }
  EXPECT_EQ(published, 100);
  // Each robot has its own slot; a robot left out for a while starts afresh, without
  // a burst of catching up.
  PublishSlot robot1;
  EXPECT_TRUE(rate.due(robot1, 2000000000ULL));
  EXPECT_FALSE(rate.due(robot1, 2000000000ULL + 999999));
  EXPECT_TRUE(rate.due(robot1, 2000000000ULL + 50000000ULL));
  EXPECT_FALSE(rate.due(robot1, 2000000000ULL + 50000000ULL + 500000));
}

}  // namespace
