// How many robots the course holds at the safety spacing, worked out at start: the
// robots follow each other round the closed course (the last waypoint back to the
// first), each keeping the spacing to the one ahead.
#pragma once

#include <string>
#include <vector>

#include "TargetPoints.h"

double courseLengthPx(const std::vector<Waypoint>& course);
unsigned int robotsThatFit(const std::vector<Waypoint>& course, double spacingPx);

// The start's finding for this run: the one line that says the robots do not fit, or
// empty when they do.
void noteCourseCapacity(unsigned int robots, const std::vector<Waypoint>& course, double spacingPx);
const std::string& capacityLine();
void resetCourseCapacity();
