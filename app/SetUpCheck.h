// positioncontrol --check: the pre-flight check of an arena's set-up. It reads the
// tracking stream for 3 s (frame rate, gaps, late or bursty frames, bad checksums,
// the particles and where they are), checks that every waypoint lies in the image
// with 20 px to spare, then sends each robot wheels 0, LEDs off and its back light on
// and reports whether the link confirmed it (where the library can say), its
// battery and the particles seen once its light is on. No wheel ever turns.
#pragma once

#include "ProgramOptions.h"

// The report as a table on standard output, each problem with what to do. 0 when all
// is well, 1 otherwise. The radio library is chosen; the link is started and stopped
// here.
int runSetUpCheck(const ProgramOptions& options, int* addresses, unsigned int numRobots);
