#include "MqttMessages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace mqtt_text {
namespace {

using Json = nlohmann::ordered_json;

// Positions and angles to the hundredth, seconds to the millisecond: what the
// tracking gives, without the float's noise in the text.
double hundredths(double v) { return std::isfinite(v) ? std::round(v * 100.0) / 100.0 : 0.0; }
double thousandths(double v) { return std::isfinite(v) ? std::round(v * 1000.0) / 1000.0 : 0.0; }

// A text a client can parse: bytes that are not UTF-8 become U+FFFD.
std::string dump(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

}  // namespace

std::string isoTime(const SYSTEMTIME& t) {
  char text[64];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u.%03uZ", t.wYear, t.wMonth, t.wDay, t.wHour,
                t.wMinute, t.wSecond, t.wMilliseconds);
  return text;
}

Topics::Topics(const std::string& arena) {
  const std::string base = "positioncontrol/" + arena + "/";
  status = base + "status";
  alerts = base + "alerts";
  stop = base + "command/stop";
  resume = base + "command/resume";
  quit = base + "command/quit";
  robotPrefix_ = base + "robot/";
  waypointsFilter = robotPrefix_ + "+/waypoints";
}

std::string Topics::robotState(int address) const { return robotPrefix_ + std::to_string(address) + "/state"; }

std::string Topics::waypointsResult(int address) const {
  return robotPrefix_ + std::to_string(address) + "/waypoints/result";
}

bool Topics::waypointsAddress(const std::string& topic, int* address) const {
  const std::string suffix = "/waypoints";
  if (topic.size() <= robotPrefix_.size() + suffix.size() || topic.compare(0, robotPrefix_.size(), robotPrefix_) != 0 ||
      topic.compare(topic.size() - suffix.size(), suffix.size(), suffix) != 0) {
    return false;
  }
  const std::string level = topic.substr(robotPrefix_.size(), topic.size() - robotPrefix_.size() - suffix.size());
  if (level.empty() || level.size() > 9) return false;
  for (const char c : level) {
    if (c < '0' || c > '9') return false;
  }
  *address = std::atoi(level.c_str());
  return true;
}

const char* arenaStateName(ArenaState state) {
  switch (state) {
    case ArenaState::Starting: return "starting";
    case ArenaState::Identifying: return "identifying";
    case ArenaState::Driving: return "driving";
    case ArenaState::Stopped: return "stopped";
    case ArenaState::Ended: return "ended";
  }
  return "starting";
}

std::string statusJson(ArenaState state, const std::vector<int>& addresses, const std::string& version,
                       const std::string& time) {
  Json j;
  j["state"] = arenaStateName(state);
  j["robots"] = addresses.size();
  j["addresses"] = addresses;
  j["version"] = version;
  j["time"] = time;
  return dump(j);
}

std::string offlineJson() { return "{\"state\":\"offline\"}"; }

std::string robotStateJson(const RobotState& r) {
  Json j;
  j["time"] = isoTime(r.time);
  j["frame"] = r.frame;
  j["x_px"] = hundredths(r.xPx);
  j["y_px"] = hundredths(r.yPx);
  j["heading_deg"] = hundredths(r.headingDeg);
  j["state"] = r.state;
  j["target"] = r.target;
  j["target_x_px"] = r.targetXPx;
  j["target_y_px"] = r.targetYPx;
  j["dist_px"] = hundredths(r.distPx);
  j["left"] = r.left;
  j["right"] = r.right;
  j["battery"] = r.battery;
  j["age_s"] = thousandths(r.ageS);
  return dump(j);
}

std::string alertJson(const std::string& time, const std::string& text, bool active) {
  Json j;
  j["time"] = time;
  j["text"] = text;
  j["active"] = active;
  return dump(j);
}

std::string waypointsResultJson(bool accepted, const std::string& reason) {
  Json j;
  j["accepted"] = accepted;
  if (!accepted) j["reason"] = reason;
  return dump(j);
}

}  // namespace mqtt_text
