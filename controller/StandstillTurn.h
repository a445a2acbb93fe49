// A robot whose law asks it to drive straight on (its target within the turn term's
// dead band, some degrees to the side) and whose forward speed the safety filter cut
// to a standstill, at the course area's edge or a wall, would stand there for good:
// nothing turns it. It turns on the spot toward its target instead, which frees it
// once its heading no longer closes on the edge. 40 px robots swung out to the edge
// of the area on their way round a corner and stood there, heading almost along it.
#pragma once

#include "SafetyFilter.h"

// robot: the filter's output; nominalLeft/Right: the law's command it filtered.
void turnFromStandstill(SafetyRobot* robot, int nominalLeft, int nominalRight);
