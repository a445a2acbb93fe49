// arena-sim in real time: one thread, one loop waiting on the tracking listener,
// its clients and the radio endpoint (SocketPoll.h), waking for each camera frame.
#pragma once

#include "ArenaConfig.h"

namespace sim {

// Runs until SIGINT/SIGTERM or the duration; returns the process exit status:
// 0 done, 1 cannot start, 3 fewer laps than expected.
int runArena(const ArenaOptions& options);

}  // namespace sim
