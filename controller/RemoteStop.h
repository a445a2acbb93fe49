// A stop that holds until it is released: every robot's wheels go to 0 when it is
// latched, and every control cycle sends 0 while it holds. The robots then take no
// step and count no misses (a stop of minutes must not send them to a new
// identification); release restarts the step timer, so they go on toward the target
// they had.
//
// The MQTT client latches it (command/stop) and releases it (command/resume); a lost
// connection to the broker leaves it as it is.
#pragma once

#include "Utility.h"

namespace remote_stop {

// Latches the stop and sets every controlled robot's wheels to 0 at once, without
// waiting on the radio, so the command is out in this pass.
void latch();
// The robots drive on; the step timer starts again at now.
void release();
bool latched();
// Back to released (start, tests).
void reset();

// From the control cycle, after the wheel law: every robot's commands to 0 while
// the stop holds.
void holdWheels();

}  // namespace remote_stop
