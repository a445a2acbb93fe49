// The tracking server's text for one frame: STEP_START, FRAMENUMBER, one PARTICLE
// line per particle (id, x, y) and STEP_STOP, each framed by the project's NMEA
// writer (checksum included) and ended with CR LF.
#pragma once

#include <string>

#include "TrackingCamera.h"

namespace sim {

// Appends the frame's lines to *out.
void appendFrameLines(const TrackingFrame& frame, std::string* out);

}  // namespace sim
