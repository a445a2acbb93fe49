// One place on the path for every robot when there are more robots than waypoints.
// Each segment of the waypoint list (point k to point k + 1, the last back to the
// first) is split into ceil(N / waypoints) evenly spaced slots, the waypoint itself
// being the first slot of its segment; every step moves each robot one slot on. The
// LED colour of a slot is that of the waypoint it heads toward: a waypoint keeps its
// own, the slots after it take the next one's. With at most as many robots as
// waypoints the list stays as it is.
#pragma once

#include <vector>

#include "TargetPoints.h"

std::vector<Waypoint> expandIntoSlots(const std::vector<Waypoint>& waypoints, unsigned int robots);

// The k-th of the start slots, which spread the robots evenly over the slots (which
// robot takes which: StartAssignment.h).
unsigned int startSlotOf(unsigned int k, unsigned int robots, unsigned int slots);

// Arrival distance at a slot [px]: slots lie closer together than corners.
const double kSlotReachPx = 30.0;

// For more robots than the run's waypoints: the pattern tables loaded with their
// slots and, unless the run gave its own, the slot arrival distance. True when it
// did so; false (tables unchanged) for at most as many robots as waypoints, or when
// the slots would not fit the tables.
bool usePatternSlots(unsigned int robots);
// The slots the tables hold since usePatternSlots; empty when it made none.
const std::vector<Waypoint>& slotsInUse();

// Stepping by robot on slots, the slot a robot at (x, y) heads for: the first one
// farther ahead of it along the slots' course than the arrival distance and a half,
// and that far from it. The robots pass through the slots one behind another,
// whoever else heads for them, and a robot set off the course heads back onto it
// at the nearest point, ahead of where it left.
unsigned int slotAheadOf(const std::vector<Waypoint>& slots, double x, double y, double reachPx);
