// Where a point lies along a closed course (the last point back to the first): the
// robots on slots follow one another round it, each steering for a point a little
// ahead of where it is, and the safety filter lets the one ahead go first.
#pragma once

#include <vector>

#include "TargetPoints.h"

struct CoursePosition {
  double alongPx = 0.0;  // from the first point, along the course [px]
  double offPx = 0.0;    // from the course's line [px]
};

// The nearest point of the course's line to (x, y); a course of no length: along 0,
// off the distance to its first point.
CoursePosition positionOnCourse(const std::vector<Waypoint>& course, double x, double y);

// The first of the course's points at least aheadPx along the course beyond alongPx
// (round the end back to the first).
unsigned int pointAhead(const std::vector<Waypoint>& course, double alongPx, double aheadPx);

// How far b is ahead of a along a course of the given length, round the end [px]:
// in [0, length).
double distanceAhead(double aAlongPx, double bAlongPx, double lengthPx);
