#include "TargetPoints.h"

#include <cstddef>

#include "PositionController.h"
#include "RunConfig.h"

namespace {

struct ColourName {
  LedColour colour;
  const char* name;
};
const ColourName kColourNames[] = {
    {LedColour::Red, "red"},   {LedColour::Green, "green"},     {LedColour::Blue, "blue"},
    {LedColour::Yellow, "yellow"}, {LedColour::Cyan, "cyan"}, {LedColour::Magenta, "magenta"},
    {LedColour::White, "white"}};

}  // namespace

const std::vector<Waypoint>& defaultWaypoints() {
  // The 200 x 150 px rectangle [px], visited clockwise on the screen.
  static const std::vector<Waypoint> corners = {{225, 175, LedColour::Red},
                                                {425, 175, LedColour::Green},
                                                {425, 325, LedColour::Blue},
                                                {225, 325, LedColour::Yellow}};
  return corners;
}

// The match is case-sensitive, so "Red" is unknown; *colour then keeps its value.
bool ledColourFromName(const std::string& name, LedColour* colour) {
  for (const ColourName& c : kColourNames) {
    if (name == c.name) {
      *colour = c.colour;
      return true;
    }
  }
  return false;
}

const char* ledColourName(LedColour colour) {
  for (const ColourName& c : kColourNames) {
    if (c.colour == colour) return c.name;
  }
  return "?";
}

const std::vector<Waypoint>& runWaypoints() { return runConfig().waypoints; }
bool runReachGiven() { return runConfig().reachGiven; }
ImageSize runImage() { return runConfig().image; }

void loadTargetPoints(const std::vector<Waypoint>& waypoints) {
  std::size_t n = waypoints.size();
  // Of 120 points only the first 100 are loaded.
  if (n > kMaxTargetPoints) n = kMaxTargetPoints;
  for (std::size_t k = 0; k < n; ++k) {
    // All three sizes hold the one list: the size schedule does not move the targets.
    patternXSmall[k] = patternXMiddle[k] = patternXBig[k] = waypoints[k].x;
    patternYSmall[k] = patternYMiddle[k] = patternYBig[k] = waypoints[k].y;
    patternColour[k] = waypoints[k].colour;
  }
  // Clears what a longer earlier list left: when 4 points follow 6, entries 4 and 5 would
  // otherwise keep old targets.
  for (std::size_t k = n; k < kMaxTargetPoints; ++k) {
    patternXSmall[k] = patternXMiddle[k] = patternXBig[k] = 0;
    patternYSmall[k] = patternYMiddle[k] = patternYBig[k] = 0;
    patternColour[k] = LedColour::Red;
  }
  numTargetPoints = static_cast<unsigned int>(n);
}

void loadRunTargetPoints() {
  loadTargetPoints(runConfig().waypoints);
  if (runConfig().reachGiven) targetDistThr = runConfig().reachPx;
}
