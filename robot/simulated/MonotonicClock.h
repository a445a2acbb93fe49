// The one monotonic clock of the simulated radio link: CLOCK_MONOTONIC [ns]. The
// library's update cycle, its waitForUpdate bound and its wheel-set stamps read it,
// and so do arena-sim (frame schedule, frame-write and arrival stamps) and the tests
// of both. The stamps travel in the datagrams from one process to the other, so both
// ends must read the same clock for a difference of two stamps to mean anything;
// keeping one reader makes that hold by construction.
//
// The body is per platform (posix/MonotonicClock.cpp); another platform's body goes
// beside it with the same two functions.
#pragma once

#include <cstdint>

namespace sim_radio {

// Now on CLOCK_MONOTONIC [ns].
std::int64_t monotonicNowNs();
// Sleeps until CLOCK_MONOTONIC reaches `deadlineNs` [ns]; returns at once if it has.
void sleepUntilMonotonicNs(std::int64_t deadlineNs);

}  // namespace sim_radio
