/*
 * Turns SIGINT and SIGTERM into a flag that the program polls, so that it can finish in its own
 * time; once set, the flag stays set.
 */
#include "StopSignals.h"

#include <csignal>

namespace sim {

namespace {
volatile std::sig_atomic_t gStop = 0;
extern "C" void onStopSignal(int) { gStop = 1; }
}  // namespace

void installStopSignals() {
  struct sigaction action {};
  action.sa_handler = onStopSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: poll() returns at once with EINTR
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // Without this, writing to a connection the peer has closed could end the process instead of
  // returning an error.
  sigaction(SIGPIPE, &ignore, nullptr);
}

bool stopRequested() { return gStop != 0; }

}  // namespace sim
