// The program's reader of a waypoint file: one waypoint per line, "x y" in image
// pixels (a space or a comma between them), an optional third field naming the
// LED colour (red, green, blue, yellow, cyan, magenta, white; red when left out),
// "#" starts a comment, blank lines are ignored; 2 to 32 waypoints, each inside the
// camera image. Only a regular file of at most 64 KiB is read.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "TargetPoints.h"

const int kMinWaypointsInFile = 2;
const int kMaxWaypointsInFile = 32;
const std::size_t kMaxWaypointFileBytes = 64 * 1024;

// The file's contents as read from the file named fileName. False with one line (no
// line end) naming the file and, where there is one, the line in *error.
bool parseWaypointText(const std::string& text, const std::string& fileName, ImageSize image,
                       std::vector<Waypoint>* waypoints, std::string* error);
// The same for the file at path. A path that is not a regular file (a directory,
// a FIFO, a device), a file larger than kMaxWaypointFileBytes, or one that cannot
// be read is an error too.
bool readWaypointFile(const std::string& path, ImageSize image, std::vector<Waypoint>* waypoints,
                      std::string* error);
