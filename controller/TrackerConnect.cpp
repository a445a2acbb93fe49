#include "TrackerConnect.h"

#include <cstdio>
#include <string>

#include "InputWait.h"
#include "NetworkConnection.h"
#include "RunState.h"
#include "Shutdown.h"
#include "Utility.h"

namespace {

// Between two tries [ms]: a refused loopback connect costs next to nothing, and a
// server that comes up is found within this.
const int kRetryMs = 200;

}  // namespace

int connectTrackingServer(int waitS) {
  // OpenTCPConnection takes a mutable string.
  std::string host = run_state::trackingServerHost();
  const int port = run_state::trackingServerPort();
  const ULONGLONG startMs = nowMilliseconds();
  const ULONGLONG waitMs = static_cast<ULONGLONG>(waitS > 0 ? waitS : 0) * 1000;
  bool waiting = false;
  ULONGLONG shownS = 0;
  for (;;) {
    if (OpenTCPConnection(port, &host[0]) == 0) {
      if (waiting) std::printf("\nConnected to the tracking server.\n");
      std::fflush(stdout);
      return 0;
    }
    const ULONGLONG elapsedMs = nowMilliseconds() - startMs;
    if (elapsedMs >= waitMs) break;
    const ULONGLONG seconds = elapsedMs / 1000;
    if (!waiting || seconds != shownS) {
      // One line, rewritten in place as the seconds go by.
      std::printf("\rWaiting for the tracking server at %s port %d (%llu s) ... q quits", host.c_str(), port,
                  static_cast<unsigned long long>(seconds));
      std::fflush(stdout);
      waiting = true;
      shownS = seconds;
    }
    const ULONGLONG leftMs = waitMs - elapsedMs;
    const int sleepMs = leftMs < static_cast<ULONGLONG>(kRetryMs) ? static_cast<int>(leftMs) : kRetryMs;
    input_wait::waitForInput(input_wait::kNoSocket, true, sleepMs);
    if (shutdown_request::requested()) {
      std::printf("\n");
      return 1;
    }
    if (QKeyPressed() != 0) {
      std::fprintf(stderr, "\nStopped waiting for the tracking server at %s port %d (q).\n", host.c_str(), port);
      return 1;
    }
  }
  if (waiting) std::printf("\n");
  std::fflush(stdout);
  const std::string waited = waitS > 0 ? " after waiting " + std::to_string(waitS) + " s" : "";
  std::fprintf(stderr,
               "Cannot connect to the tracking server at %s port %d%s: is the tracking server (or arena-sim) "
               "running%s? Give its host with --tracker-host and its port with --tracker-port%s.\n",
               host.c_str(), port, waited.c_str(),
               host == "127.0.0.1" ? "" : ", is the name right and does its firewall let the connection in",
               waitS > 0 ? "" : ", and --tracker-wait SECONDS to wait for it");
  return 1;
}
