// The course the robots are to drive: the waypoints (a controller visits them in
// turn), the LED colour that shows each one, and the distance at which a waypoint
// counts as reached. arena-sim judges its verdict by it and draws it; it is the
// world's copy, read from the same waypoint file the controller is given.
#pragma once

#include <string>
#include <vector>

namespace sim {

// An LED colour as the controller fades to it, each channel at its full level 0 or 50.
struct LedColour {
  const char* name;
  int red, green, blue;
};
constexpr int kLedColourCount = 7;
extern const LedColour kLedColours[kLedColourCount];
// The index of the colour named `name` in kLedColours, -1 for none.
int ledColourIndex(const std::string& name);

struct Waypoint {
  int xPx = 0;
  int yPx = 0;
  int colour = 0;  // index into kLedColours
};

struct Course {
  // The four corners of a 200 x 150 px rectangle in a 640 x 480 image, red, green,
  // blue and yellow: the controller's course without a waypoint file.
  std::vector<Waypoint> waypoints = {{225, 175, 0}, {425, 175, 1}, {425, 325, 2}, {225, 325, 3}};
  double reachPx = 55.0;  // a waypoint is reached within this distance of the robot's centre

  int count() const { return static_cast<int>(waypoints.size()); }
  const LedColour& led(int k) const;
};

}  // namespace sim
