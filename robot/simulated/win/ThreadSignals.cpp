#include "ThreadSignals.h"

namespace sim_radio {

// Windows has no per-thread signal mask to inherit: Ctrl-C, Ctrl-Break and the
// console's close arrive as console control events, and the system runs their
// handler on a thread of its own, never on the library's thread. So there is
// nothing to block here, and nothing to restore.
SignalsBlockedHere::SignalsBlockedHere() = default;

SignalsBlockedHere::~SignalsBlockedHere() = default;

}  // namespace sim_radio
