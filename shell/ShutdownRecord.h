// What the platform's handler records of a shutdown request, for Shutdown.cpp and
// the platform bodies (posix/ShutdownPosix.cpp, win/ShutdownWin.cpp) only.
#pragma once

#include <atomic>

namespace shutdown_request {

// Written by a signal handler (POSIX) or the console handler's thread (Windows):
// lock-free atomics are safe in both.
static_assert(std::atomic<int>::is_always_lock_free, "the shutdown record must be lock-free");
// The signal that asked for the shutdown, 0 when none.
extern std::atomic<int> requestedSignal;
// Signals and console events seen so far: the second only says the stop is under
// way, the third ends the process at once.
extern std::atomic<int> signalsSeen;

}  // namespace shutdown_request
