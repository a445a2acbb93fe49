// arena-sim's reader of a waypoint file, the same format the controller reads (one
// waypoint per line, "x y" in image pixels with a space or a comma between them, an
// optional LED colour, "#" comments, blank lines; 2 to 32 waypoints inside the
// image). It is the simulator's own, so a run checks the controller's reading.
#pragma once

#include <string>
#include <vector>

#include "Course.h"

namespace sim {

constexpr int kMinWaypoints = 2;
constexpr int kMaxWaypoints = 32;

// False with one line (no line end) naming the file and the line in *error.
bool parseWaypoints(const std::string& text, const std::string& fileName, int widthPx, int heightPx,
                    std::vector<Waypoint>* waypoints, std::string* error);
bool readWaypointFile(const std::string& path, int widthPx, int heightPx, std::vector<Waypoint>* waypoints,
                      std::string* error);

}  // namespace sim
