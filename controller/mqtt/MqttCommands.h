// The commands taken from the broker (--mqtt-commands), each applied in the main
// loop's pass: the latched stop and its resume, quit, and a robot's own waypoints,
// which is answered on its .../waypoints/result topic.
#pragma once

#include <string>

#include "MqttClient.h"
#include "MqttMessages.h"
#include "TargetPoints.h"

namespace mqtt_commands {

struct Inbound {
  std::string topic;
  std::string payload;
  bool tooLarge = false;  // over the client's limit: the payload was not copied
};

struct Rules {
  const mqtt_text::Topics* topics = nullptr;
  ImageSize image;             // waypoints must lie inside it
  bool fleetProgress = false;  // robots step as a fleet: no waypoints of their own
};

// What a command asks of the bridge beyond the stop and the courses, which it sets.
struct Outcome {
  bool resumed = false;
  bool quit = false;
  MqttMessage answer;  // to a waypoints message (QoS 1); an empty topic: none
};

Outcome apply(const Rules& rules, const Inbound& in);

}  // namespace mqtt_commands
