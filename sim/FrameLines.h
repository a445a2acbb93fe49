// The tracking server's text for one frame: STEP_START, FRAMENUMBER, one PARTICLE
// line per particle (id, x, y with two decimals) and STEP_STOP, each with its
// checksum and ended CR LF.
//
// The encoder is the simulator's own and shares no code with the program's tracking
// library. The simulator stands in for a separate program, the real tracking server;
// were both ends of the stream written from one source, a framing fault common to
// both would pass every end-to-end test.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "TrackingCamera.h"

namespace sim {

// Appends one line to *out: "$", the fields joined by ",", "*", two upper-case hex
// digits of the XOR of every byte between "$" and "*", then CR LF. The first field
// is the line's name (STEP_START, PARTICLE, ...). Fields must not hold "$", "*",
// "," or a line end; the simulator's fields are names and numbers only.
void appendTrackingLine(std::initializer_list<std::string_view> fields, std::string* out);

// Appends the frame's lines to *out.
void appendFrameLines(const TrackingFrame& frame, std::string* out);

}  // namespace sim
