// The radio library's clock: CLOCK_MONOTONIC, the same clock arena-sim stamps its
// frames with, so a wheel-setter time stamp can be compared across the two programs.
#pragma once

#include <cstdint>

namespace sim_radio {

// Now on CLOCK_MONOTONIC [ns].
std::int64_t monotonicNowNs();
// Sleeps until CLOCK_MONOTONIC reaches `deadlineNs` [ns]; returns at once if it has.
void sleepUntilMonotonicNs(std::int64_t deadlineNs);

}  // namespace sim_radio
