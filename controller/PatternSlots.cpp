#include "PatternSlots.h"

#include <cmath>

#include "PositionController.h"

std::vector<Waypoint> expandIntoSlots(const std::vector<Waypoint>& waypoints, unsigned int robots) {
  const unsigned int n = static_cast<unsigned int>(waypoints.size());
  if (n == 0 || robots <= n) return waypoints;
  const unsigned int perSegment = (robots + n - 1) / n;
  std::vector<Waypoint> slots;
  slots.reserve(static_cast<std::size_t>(n) * perSegment);
  for (unsigned int k = 0; k < n; ++k) {
    const Waypoint& from = waypoints[k];
    const Waypoint& to = waypoints[(k + 1) % n];
    for (unsigned int s = 0; s < perSegment; ++s) {
      const double f = static_cast<double>(s) / perSegment;
      Waypoint slot;
      slot.x = static_cast<int>(std::lround(from.x + (to.x - from.x) * f));
      slot.y = static_cast<int>(std::lround(from.y + (to.y - from.y) * f));
      slot.colour = s == 0 ? from.colour : to.colour;
      slots.push_back(slot);
    }
  }
  return slots;
}

unsigned int startSlotOf(unsigned int k, unsigned int robots, unsigned int slots) {
  if (robots == 0) return 0;
  return static_cast<unsigned int>(static_cast<unsigned long long>(k) * slots / robots) % slots;
}

bool usePatternSlots(unsigned int robots) {
  const std::vector<Waypoint>& waypoints = runWaypoints();
  if (robots <= waypoints.size()) return false;
  const std::vector<Waypoint> slots = expandIntoSlots(waypoints, robots);
  if (slots.size() > kMaxTargetPoints) return false;
  loadTargetPoints(slots);
  if (!runReachGiven()) targetDistThr = kSlotReachPx;
  return true;
}

void holdBehindTakenSlots(const unsigned char* slotOf, unsigned int robots, unsigned int slots, bool* goesOn) {
  if (slots == 0) return;
  // A robot stays, and so may the one behind it: until nothing changes (at most one
  // pass per robot).
  for (bool changed = true; changed;) {
    changed = false;
    for (unsigned int i = 0; i < robots; ++i) {
      if (!goesOn[i]) continue;
      const unsigned int next = (slotOf[i] + 1u) % slots;
      for (unsigned int j = 0; j < robots; ++j) {
        if (j == i || slotOf[j] != next || goesOn[j]) continue;
        goesOn[i] = false;
        changed = true;
        break;
      }
    }
  }
}
