// The simulator's real-time services: the monotonic clock that paces frames and
// stamps the latency log, and the stop request from SIGINT or SIGTERM.
#pragma once

#include <cstdint>

namespace sim {

// CLOCK_MONOTONIC [ns].
std::int64_t monotonicNs();

// Routes SIGINT and SIGTERM to stopRequested(); SIGPIPE is ignored so a client
// that vanished mid-write cannot end the simulator.
void installStopSignals();
bool stopRequested();

}  // namespace sim
