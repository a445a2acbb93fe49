// The simulator's stop request from SIGINT or SIGTERM. (Its clock is the radio
// link's, robot/simulated/MonotonicClock.h, so that its stamps and the library's
// wheel-set stamps are on one clock.)
#pragma once

namespace sim {

// Routes SIGINT and SIGTERM to stopRequested(); SIGPIPE is ignored so a client
// that vanished mid-write cannot end the simulator.
void installStopSignals();
bool stopRequested();

}  // namespace sim
