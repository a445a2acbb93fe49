// Where two legs of the course cross, one robot at a time: the first robot to come
// near a crossing, heading into it, while no other is inside, holds it until it has
// left; every other robot near it is kept out of the zone round the crossing (its
// centre beyond a robot diameter plus the safety distance) until then. The rule only
// marks the zone a robot must keep out of; the safety filter keeps it out.
#pragma once

#include <vector>

#include "SafetyFilter.h"
#include "TargetPoints.h"

struct CrossingPoint {
  double x = 0.0;  // [px]
  double y = 0.0;
};

// The points where two legs of the closed course (the last waypoint back to the
// first) cross; legs that share a waypoint do not.
std::vector<CrossingPoint> legCrossings(const std::vector<Waypoint>& course);

// The crossings of this run, none held; zonePx: the zone's radius.
void setCrossings(const std::vector<CrossingPoint>& points, double zonePx);
void resetCrossings();
bool anyCrossing();

// Hands each crossing on and sets each robot's keep-out zone for this frame.
void applyCrossingRule(SafetyRobot* robots, unsigned int count, const SafetyFrame& frame);
