#include "LiveSnapshot.h"

#include <cstdio>

#include "Angles.h"
#include "PathPicture.h"
#include "Verdict.h"

namespace sim {

LiveSnapshot takeSnapshot(const ArenaSession& session) {
  LiveSnapshot s;
  s.timeS = session.model().timeS();
  s.frame = session.framesCaptured();
  const std::vector<SimRobot>& robots = session.model().robots();
  s.robots.reserve(robots.size());
  for (std::size_t i = 0; i < robots.size(); ++i) {
    const SimRobot& r = robots[i];
    LiveRobot live;
    live.address = r.address;
    live.xPx = r.xPx;
    live.yPx = r.yPx;
    live.headingDeg = degreesFromRadians(r.headingRad);
    live.red = r.commands.red;
    live.green = r.commands.green;
    live.blue = r.commands.blue;
    live.backLight = r.commands.backIR;
    if (i < session.corners().size()) {
      const WaypointTracker& corners = session.corners()[i];
      live.lastCorner = corners.visits().empty() ? -1 : corners.visits().back();
      live.laps = corners.laps();
    }
    live.wallContacts = r.wallContacts;
    live.robotContacts = r.robotContacts;
    s.robots.push_back(live);
  }
  return s;
}

std::string snapshotJson(const LiveSnapshot& snapshot) {
  std::string out;
  // An estimate to spare reallocations: three robots reserve 64 + 3 * 140 = 484 bytes, and a
  // longer text still grows.
  out.reserve(64 + snapshot.robots.size() * 140);
  char text[256];
  std::snprintf(text, sizeof text, "{\"time_s\":%.3f,\"frame\":%u,\"robots\":[", snapshot.timeS,
                static_cast<unsigned>(snapshot.frame));
  out += text;
  for (std::size_t i = 0; i < snapshot.robots.size(); ++i) {
    const LiveRobot& r = snapshot.robots[i];
    // The string strokeColour() returns lives until the end of this statement, so its c_str()
    // stays valid for the call; red 50 with the others at 0 gives "#fa0000".
    std::snprintf(text, sizeof text,
                  "%s{\"address\":%d,\"x\":%.2f,\"y\":%.2f,\"heading\":%.1f,\"led\":\"%s\",\"light\":%s,"
                  "\"corner\":%d,\"laps\":%d,\"wall\":%d,\"robot\":%d}",
                  i == 0 ? "" : ",", r.address, r.xPx, r.yPx, r.headingDeg,
                  strokeColour(r.red, r.green, r.blue).c_str(), r.backLight ? "true" : "false", r.lastCorner,
                  r.laps, r.wallContacts, r.robotContacts);
    out += text;
  }
  out += "]}";
  return out;
}

std::string arenaJson(const ArenaGeometry& geometry) {
  std::string out;
  char text[256];
  std::snprintf(text, sizeof text,
                "{\"width\":%d,\"height\":%d,\"cm_per_px\":%.4f,\"robot_radius\":%.2f,\"reach\":%.1f,"
                "\"corners\":[",
                geometry.widthPx, geometry.heightPx, geometry.cmPerPx, geometry.robotRadiusPx(), geometry.course.reachPx);
  out += text;
  for (int k = 0; k < geometry.course.count(); ++k) {
    const LedColour& led = geometry.course.led(k);
    // The comma goes before each entry but the first, since JSON allows none after the last.
    std::snprintf(text, sizeof text, "%s{\"x\":%d,\"y\":%d,\"name\":\"%s\",\"led\":\"%s\"}", k == 0 ? "" : ",",
                  geometry.course.waypoints[static_cast<std::size_t>(k)].xPx,
                  geometry.course.waypoints[static_cast<std::size_t>(k)].yPx, led.name, strokeColour(led.red, led.green, led.blue).c_str());
    out += text;
  }
  out += "]}";
  return out;
}

}  // namespace sim
