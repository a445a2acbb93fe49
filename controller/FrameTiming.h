// How the tracking server's frames arrive: their rate, the frames it skipped, the
// ones that came late and the ones that came in bursts. A controller that steers
// from frames needs them steadily: a frame 200 ms late, or several at once after a
// pause, leave the robot driving on old positions.
#pragma once

#include <vector>

#include "Utility.h"

// Below this the robot overshoots its turns [frames/s].
const double kMinSteadyFps = 10.0;

struct FrameArrival {
  ULONGLONG ms = 0;   // when the frame's FRAMENUMBER line was read [ms]
  int number = 0;     // its FRAMENUMBER
};

struct FrameTimingSummary {
  unsigned int frames = 0;
  double fps = 0.0;           // frames / the span watched [1/s]
  unsigned int skipped = 0;   // frame numbers missing between consecutive frames
  unsigned int late = 0;      // frames that came more than twice the usual interval after the last
  unsigned int bursts = 0;    // frames that came within a quarter of the usual interval of the last
  ULONGLONG longestGapMs = 0; // longest time between two frames (or from the start of the span)
};

// The summary of the frames that arrived in a span of spanMs [ms] that began at
// startMs; arrivals in the order read. The usual interval is spanMs / frames.
FrameTimingSummary summariseFrames(const std::vector<FrameArrival>& arrivals, ULONGLONG startMs, ULONGLONG spanMs);
