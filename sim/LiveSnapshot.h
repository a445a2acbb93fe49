// What the live view shows of a run, copied out of the session at each frame by the
// loop's thread, so the view's HTTP threads read this copy and never the model; and
// the JSON the page reads: the arena's fixed facts once, the snapshot at each poll.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArenaConfig.h"
#include "ArenaSession.h"

namespace sim {

struct LiveRobot {
  int address = 0;
  double xPx = 0.0;        // centre [px]
  double yPx = 0.0;
  double headingDeg = 0.0; // counter-clockwise on screen, 0 along +x
  int red = 0;             // LED channels as sent
  int green = 0;
  int blue = 0;
  bool backLight = false;  // back infrared light on: the camera sees the robot
  int lastCorner = -1;     // corner reached last as the verdict counts it, -1 none yet
  int laps = 0;
  int wallContacts = 0;
  int robotContacts = 0;
};

struct LiveSnapshot {
  double timeS = 0.0;      // run time [s]
  std::uint32_t frame = 0; // the trace's frame number of this state
  std::vector<LiveRobot> robots;
};

// The state at the session's latest frame.
LiveSnapshot takeSnapshot(const ArenaSession& session);

// {"time_s":..,"frame":..,"robots":[{"address":..,"x":..,"y":..,"heading":..,
// "led":"#rrggbb","light":..,"corner":..,"laps":..,"wall":..,"robot":..},..]}; the
// LED colour is the picture's stroke colour for the setting.
std::string snapshotJson(const LiveSnapshot& snapshot);

// The arena's size, scale and robot radius, the corners with their reach circle and
// their LED colours (the picture's legend).
std::string arenaJson(const ArenaGeometry& geometry);

}  // namespace sim
