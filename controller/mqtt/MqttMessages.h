// What positioncontrol publishes on the broker, as the texts it sends: topics under
// positioncontrol/<arena>/, and JSON payloads (UTF-8) with the keys and value forms
// that dashboards and scripts read. Pure functions of their arguments.
#pragma once

#include <string>
#include <vector>

#include "Utility.h"

namespace mqtt_text {

// The UTC calendar time as ISO 8601 with milliseconds, "2026-01-01T00:00:00.000Z".
std::string isoTime(const SYSTEMTIME& t);

struct Topics {
  explicit Topics(const std::string& arena);
  std::string status;     // retained, QoS 1
  std::string alerts;     // QoS 1
  std::string stop;       // commands, subscribed only when asked for
  std::string resume;
  std::string quit;
  std::string waypointsFilter;  // .../robot/+/waypoints
  std::string robotState(int address) const;
  std::string waypointsResult(int address) const;
  // The address in a .../robot/<address>/waypoints topic; false for another topic.
  bool waypointsAddress(const std::string& topic, int* address) const;

 private:
  std::string robotPrefix_;
};

enum class ArenaState { Starting, Identifying, Driving, Stopped, Ended };
const char* arenaStateName(ArenaState state);

std::string statusJson(ArenaState state, const std::vector<int>& addresses, const std::string& version,
                       const std::string& time);
// The connection's last will, retained on the status topic.
std::string offlineJson();

// Plain data, copied as it is into the queue: the text is made on the client's thread.
struct RobotState {
  int address = 0;
  SYSTEMTIME time{};
  int frame = 0;
  double xPx = 0.0;
  double yPx = 0.0;
  double headingDeg = 0.0;
  const char* state = "";  // a name from robotStateName (static text)
  int target = 0;  // the waypoint's index
  int targetXPx = 0;
  int targetYPx = 0;
  double distPx = 0.0;
  int left = 0;
  int right = 0;
  unsigned int battery = 0;  // [%]
  double ageS = 0.0;         // since the robot was last seen [s]
};
std::string robotStateJson(const RobotState& r);

std::string alertJson(const std::string& time, const std::string& text, bool active);
// The answer to a waypoints message.
std::string waypointsResultJson(bool accepted, const std::string& reason);

}  // namespace mqtt_text
