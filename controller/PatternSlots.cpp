#include "PatternSlots.h"

#include <cmath>

#include "CourseLine.h"
#include "PositionController.h"

namespace {

std::vector<Waypoint> inUse;
// A robot heads for the first slot this many arrival distances ahead of it.
const double kSlotLeadReaches = 1.5;

}  // namespace

std::vector<Waypoint> expandIntoSlots(const std::vector<Waypoint>& waypoints, unsigned int robots) {
  const unsigned int n = static_cast<unsigned int>(waypoints.size());
  if (n == 0 || robots <= n) return waypoints;
  // Rounded up so there are at least as many slots as robots: 7 robots on 4 waypoints give 2 per
  // segment, 8 slots.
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
  // Multiplied in 64 bits so the product cannot wrap; rounding down keeps starts distinct while
  // slots >= robots: k = 6 of 7 robots, 8 slots, gives 48 / 7 = 6.
  return static_cast<unsigned int>(static_cast<unsigned long long>(k) * slots / robots) % slots;
}

bool usePatternSlots(unsigned int robots) {
  inUse.clear();
  const std::vector<Waypoint>& waypoints = runWaypoints();
  if (robots <= waypoints.size()) return false;
  const std::vector<Waypoint> slots = expandIntoSlots(waypoints, robots);
  if (slots.size() > kMaxTargetPoints) return false;
  loadTargetPoints(slots);
  inUse = slots;
  if (!runReachGiven()) targetDistThr = kSlotReachPx;
  return true;
}

const std::vector<Waypoint>& slotsInUse() { return inUse; }

unsigned int slotAheadOf(const std::vector<Waypoint>& slots, double x, double y, double reachPx) {
  if (slots.empty()) return 0;
  const unsigned int n = static_cast<unsigned int>(slots.size());
  const double lead = kSlotLeadReaches * reachPx;
  unsigned int k = pointAhead(slots, positionOnCourse(slots, x, y).alongPx, lead);
  // Off the line, inside a corner, a slot far enough along may still be near.
  for (unsigned int tries = 0; tries < n && std::hypot(slots[k].x - x, slots[k].y - y) <= lead; ++tries) {
    k = (k + 1) % n;
  }
  return k;
}
