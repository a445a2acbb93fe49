// Angles in the simulator: headings are kept in radians, and shown (trace, live
// view, start poses, sensor directions) in degrees.
#pragma once

namespace sim {

constexpr double kPi = 3.141592653589793;

constexpr double degreesFromRadians(double rad) { return rad * 180.0 / kPi; }
constexpr double radiansFromDegrees(double deg) { return deg * kPi / 180.0; }

}  // namespace sim
