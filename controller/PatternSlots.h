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

// Stepping by robot on slots: robot i, now heading for slot slotOf[i], may go on to
// the next slot (goesOn[i] true) only when no other robot heads for that one, or
// that robot goes on too; clears goesOn of the others. Each slot is thus headed for
// by one robot at a time and the robots keep a slot apart, without a shared step: a
// row of robots that all arrived moves on together, one behind a robot still on its
// way waits.
void holdBehindTakenSlots(const unsigned char* slotOf, unsigned int robots, unsigned int slots, bool* goesOn);

// Arrival distance at a slot [px]: slots lie closer together than corners.
const double kSlotReachPx = 30.0;

// For more robots than the run's waypoints: the pattern tables loaded with their
// slots and, unless the run gave its own, the slot arrival distance. True when it
// did so; false (tables unchanged) for at most as many robots as waypoints, or when
// the slots would not fit the tables.
bool usePatternSlots(unsigned int robots);
