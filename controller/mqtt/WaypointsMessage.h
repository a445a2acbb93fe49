// The payload of a robot's waypoints message, read and checked:
//   {"points": [[x, y], ...] or [{"x": x, "y": y, "colour": "red"}, ...], "loop": false}
// 1 .. 32 points in whole pixels inside the image, colours as in a waypoint file
// (red when left out), "loop" optional (false). Anything else is refused with a
// reason that says what is wrong.
#pragma once

#include <cstddef>
#include <string>

#include "RobotCourses.h"
#include "TargetPoints.h"

// Longest payload read [bytes]; a longer one is refused unread.
const std::size_t kMaxWaypointsPayload = 65536;

// False with the reason (one line) in *reason; *course is set only on success.
bool parseWaypointsMessage(const std::string& payload, ImageSize image, robot_courses::Course* course,
                           std::string* reason);
