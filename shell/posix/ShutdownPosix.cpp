// Signal handlers for an orderly shutdown. The first signal is only recorded; the
// program's loops see it and shut down through their usual steps, which stop the
// robot. An impatient second signal (a double Ctrl-C) must not cut that short and
// leave the robot driving, so it only says the stop is under way. A third means the
// shutdown is stuck, so the process ends at once after putting the terminal back.
#include <signal.h>
#include <unistd.h>

#include <csignal>

#include "Shutdown.h"
#include "ShutdownRecord.h"
#include "Terminal.h"

namespace {

using shutdown_request::requestedSignal;
using shutdown_request::signalsSeen;

extern "C" void onShutdownSignal(int signalNumber) {
  const int seen = signalsSeen.fetch_add(1) + 1;
  if (seen >= 3) {
    terminal::restore();
    _exit(128 + signalNumber);
  }
  if (seen == 2) {
    static const char kNote[] = "\r\nStopping the robot; signal once more to end at once.\r\n";
    const ssize_t ignored = write(STDERR_FILENO, kNote, sizeof kNote - 1);
    (void)ignored;
    return;
  }
  requestedSignal = signalNumber;
}

// SIGQUIT (Ctrl-\\) too: its default action ends the process at once, with the
// robot driving on. SIGKILL and SIGSTOP cannot be caught.
const int kHandledSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

}  // namespace

namespace shutdown_request {

void installSignalHandlers() {
  struct sigaction action {};
  action.sa_handler = onShutdownSignal;
  // No SA_RESTART: a blocking wait (poll, connect) returns with EINTR so the loop
  // around it can look at requested(). The handled signals are masked while one
  // runs, so two arriving together cannot both see "no request yet".
  action.sa_flags = 0;
  sigemptyset(&action.sa_mask);
  for (int s : kHandledSignals) sigaddset(&action.sa_mask, s);
  for (int s : kHandledSignals) sigaction(s, &action, nullptr);
  signal(SIGPIPE, SIG_IGN);
  // A file-size limit reached by the log must be a write error, which closes the
  // log, not a signal that ends the process with the robot driving.
  signal(SIGXFSZ, SIG_IGN);
}

// POSIX ends no process behind main's back, so nothing waits for the stop.
void shutdownFinished() {}

}  // namespace shutdown_request
