#include "MqttCommands.h"

#include "PositionController.h"
#include "RemoteStop.h"
#include "RobotCourses.h"
#include "WaypointsMessage.h"

namespace mqtt_commands {
namespace {

int robotOfAddress(int address) {
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (robotAddress[i] == address) return static_cast<int>(i);
  }
  return -1;
}

MqttMessage answer(const std::string& topic, bool accepted, const std::string& reason) {
  return MqttMessage{topic, mqtt_text::waypointsResultJson(accepted, reason), 1, false};
}

MqttMessage takeWaypoints(const Rules& rules, const Inbound& in) {
  int address = 0;
  if (!rules.topics->waypointsAddress(in.topic, &address)) {
    return answer(in.topic + "/result", false, "the topic does not name a robot's radio address");
  }
  const std::string result = rules.topics->waypointsResult(address);
  if (in.tooLarge) {
    return answer(result, false, "the message is larger than " + std::to_string(kMaxWaypointsPayload) + " bytes");
  }
  if (rules.fleetProgress) {
    return answer(result, false, "the robots step as a fleet (--progress fleet): no robot takes waypoints of its own");
  }
  const int robot = robotOfAddress(address);
  if (robot < 0) return answer(result, false, "robot " + std::to_string(address) + " is not driven by this run");
  robot_courses::Course course;
  std::string reason;
  if (!parseWaypointsMessage(in.payload, rules.image, &course, &reason)) return answer(result, false, reason);
  robot_courses::give(static_cast<unsigned int>(robot), course);
  return answer(result, true, "");
}

}  // namespace

Outcome apply(const Rules& rules, const Inbound& in) {
  Outcome out;
  if (in.topic == rules.topics->stop) {
    remote_stop::latch();
  } else if (in.topic == rules.topics->resume) {
    remote_stop::release();
    out.resumed = true;
  } else if (in.topic == rules.topics->quit) {
    out.quit = true;
  } else {
    out.answer = takeWaypoints(rules, in);
  }
  return out;
}

}  // namespace mqtt_commands
