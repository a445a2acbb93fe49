#include "StopSignals.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <atomic>

namespace sim {

namespace {

// The system calls the handler on a thread of its own, so the flag is an atomic
// rather than a sig_atomic_t.
std::atomic<bool> gStop{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      gStop.store(true);
      return TRUE;
    case CTRL_CLOSE_EVENT:
      gStop.store(true);
      // The system ends the process as soon as this handler returns from a close
      // (and after about five seconds regardless). The loop notices the request
      // within one frame; two seconds let it write the trace, picture and verdict.
      Sleep(2000);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

// Ctrl-C, Ctrl-Break and closing the console window stand for SIGINT and SIGTERM.
// Windows has no SIGPIPE: a send to a vanished client fails with an error the
// tracking server handles, so there is nothing to ignore.
void installStopSignals() { SetConsoleCtrlHandler(onConsoleEvent, TRUE); }

bool stopRequested() { return gStop.load(); }

}  // namespace sim
