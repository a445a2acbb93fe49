// Angles shared by the tracking client and the controller, and the heading
// convention of the camera image: its y axis points down, so the y difference is
// negated and 0 degrees points right, 90 up the image, as the robot's odometry turns.
#pragma once

#include <cmath>

const double kPi = 3.141592653589793;

// Heading [deg, 0 .. 360) of the image displacement (dx, dy) [px].
inline double imageHeadingDeg(double dx, double dy) {
  double heading = std::atan2(-dy, dx) * 180.0 / kPi;
  if (heading < 0.0) heading += 360.0;
  return heading;
}

// An angle or a difference of two [deg] brought to -180 .. 180 (fmod keeps it exact
// and bounded for any finite angle).
inline double wrap180(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg > 180.0) deg -= 360.0;
  if (deg < -180.0) deg += 360.0;
  return deg;
}

// An angle [deg] brought to 0 .. 360 (a tiny negative one would round to 360: 0).
inline double wrap360(double deg) {
  deg = std::fmod(deg, 360.0);
  if (deg < 0.0) deg += 360.0;
  return deg >= 360.0 ? 0.0 : deg;
}
