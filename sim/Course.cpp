/*
 * Holds the LED palette and the two lookups into it, from a name to an index and from a waypoint
 * to its colour.
 */
#include "Course.h"

#include <algorithm>

namespace sim {

const LedColour kLedColours[kLedColourCount] = {
    {"red", 50, 0, 0},   {"green", 0, 50, 0},   {"blue", 0, 0, 50},    {"yellow", 50, 50, 0},
    {"cyan", 0, 50, 50}, {"magenta", 50, 0, 50}, {"white", 50, 50, 50}};

int ledColourIndex(const std::string& name) {
  for (int k = 0; k < kLedColourCount; ++k) {
    if (name == kLedColours[k].name) return k;
  }
  return -1;
}

const LedColour& Course::led(int k) const {
  if (waypoints.empty()) return kLedColours[0];
  // Both indices are clamped, so with four waypoints led(9) gives the colour of the fourth.
  const int index = std::max(0, std::min(count() - 1, k));
  return kLedColours[std::max(0, std::min(kLedColourCount - 1, waypoints[static_cast<std::size_t>(index)].colour))];
}

}  // namespace sim
