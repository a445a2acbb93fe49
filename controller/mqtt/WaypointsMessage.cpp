#include "WaypointsMessage.h"

#include <cmath>

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::json;

// A whole number of pixels: an integer, or a float with no fraction.
bool wholePixel(const Json& v, int* px) {
  if (v.is_number_integer()) {
    const long long n = v.get<long long>();
    if (n < -1000000 || n > 1000000) return false;
    *px = static_cast<int>(n);
    return true;
  }
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d != std::floor(d) || std::fabs(d) > 1000000.0) return false;
    *px = static_cast<int>(d);
    return true;
  }
  return false;
}

bool readPoint(const Json& p, std::size_t k, Waypoint* w, std::string* reason) {
  const std::string which = "point " + std::to_string(k + 1);
  const Json* x = nullptr;
  const Json* y = nullptr;
  if (p.is_array()) {
    if (p.size() != 2) {
      *reason = which + ": [x, y] needs exactly two numbers";
      return false;
    }
    x = &p[0];
    y = &p[1];
  } else if (p.is_object()) {
    for (auto it = p.begin(); it != p.end(); ++it) {
      if (it.key() != "x" && it.key() != "y" && it.key() != "colour") {
        *reason = which + ": unknown key \"" + it.key() + "\" (x, y, colour)";
        return false;
      }
    }
    if (!p.contains("x") || !p.contains("y")) {
      *reason = which + ": needs \"x\" and \"y\"";
      return false;
    }
    x = &p["x"];
    y = &p["y"];
    if (p.contains("colour")) {
      const Json& c = p["colour"];
      if (!c.is_string() || !ledColourFromName(c.get<std::string>(), &w->colour)) {
        *reason = which + ": \"colour\" must be red, green, blue, yellow, cyan, magenta or white";
        return false;
      }
    }
  } else {
    *reason = which + ": a point is [x, y] or {\"x\": x, \"y\": y}";
    return false;
  }
  if (!wholePixel(*x, &w->x) || !wholePixel(*y, &w->y)) {
    *reason = which + ": x and y must be whole numbers of pixels";
    return false;
  }
  return true;
}

}  // namespace

bool parseWaypointsMessage(const std::string& payload, ImageSize image, robot_courses::Course* course,
                           std::string* reason) {
  if (payload.size() > kMaxWaypointsPayload) {
    *reason = "the message is larger than " + std::to_string(kMaxWaypointsPayload) + " bytes";
    return false;
  }
  const Json j = Json::parse(payload, nullptr, false);
  if (j.is_discarded()) {
    *reason = "the message is not JSON";
    return false;
  }
  if (!j.is_object()) {
    *reason = "the message must be a JSON object with \"points\"";
    return false;
  }
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (it.key() != "points" && it.key() != "loop") {
      *reason = "unknown key \"" + it.key() + "\" (points, loop)";
      return false;
    }
  }
  if (!j.contains("points") || !j["points"].is_array()) {
    *reason = "\"points\" must be a list of points";
    return false;
  }
  const Json& points = j["points"];
  if (points.empty() || points.size() > robot_courses::kMaxCoursePoints) {
    *reason = "\"points\" holds " + std::to_string(points.size()) + " points; 1 to " +
              std::to_string(robot_courses::kMaxCoursePoints) + " are allowed";
    return false;
  }
  robot_courses::Course read;
  if (j.contains("loop")) {
    if (!j["loop"].is_boolean()) {
      *reason = "\"loop\" must be true or false";
      return false;
    }
    read.loop = j["loop"].get<bool>();
  }
  for (std::size_t k = 0; k < points.size(); ++k) {
    Waypoint w;
    if (!readPoint(points[k], k, &w, reason)) return false;
    if (w.x < 0 || w.x >= image.width || w.y < 0 || w.y >= image.height) {
      *reason = "point " + std::to_string(k + 1) + ": (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
                ") lies outside the " + std::to_string(image.width) + "x" + std::to_string(image.height) + " image";
      return false;
    }
    read.points.push_back(w);
  }
  *course = read;
  return true;
}
