#include "TrackingWait.h"

#include "InputWait.h"
#include "NetworkConnection.h"
#include "PhaseSteps.h"
#include "PositionController.h"
#include "RunState.h"
#include "Shutdown.h"
#include "TrackingWatchdog.h"

int pollTrackingOnce() {
  recv_size = ReceiveTCP(server_reply);
  if (recv_size > 0) {
    trackingClient.processData(server_reply, recv_size);
  } else if (recv_size == 0) {
    // 0 is the peer's orderly close; -1 only means nothing was there to read.
    run_state::noteTrackingConnectionClosed();
  }
  return recv_size;
}

unsigned waitForTrackingInput(int maxMs, bool watchKeyboard) {
  if (!run_state::boundedWaits() || maxMs <= 0) return 0;
  // The connection's wait returns early on any signal. A shutdown ends this wait at
  // once (the program then stops the robot); any other signal resumes it for the
  // time left.
  ULONGLONG start64 = 0;
  updateTime(nullptr, nullptr, &start64);
  int remainingMs = maxMs;
  while (!shutdown_request::requested()) {
    const unsigned readable = input_wait::waitForInput(TrackingSocket(), watchKeyboard, remainingMs);
    if (readable != 0) return readable;
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    const ULONGLONG elapsedMs = elapsedMilliseconds(start64, now64);
    if (elapsedMs >= static_cast<ULONGLONG>(maxMs)) return 0;
    remainingMs = maxMs - static_cast<int>(elapsedMs);
  }
  return 0;
}

bool startupInterrupted() {
  return shutdown_request::requested() || run_state::trackingConnectionClosed() || run_state::abandoned();
}

bool runTimedPhase(ULONGLONG phaseMs, const std::function<void()>& onData) {
  ULONGLONG startTime64 = 0;
  ULONGLONG nowTime64 = 0;
  updateTime(nullptr, nullptr, &startTime64);
  for (;;) {
    const int received = pollTrackingOnce();
    if (received > 0 && onData) onData();
    updateTime(nullptr, nullptr, &nowTime64);
    // The phases feed the tracking client too, so a robot seen here is not taken
    // for lost when the control cycle takes over.
    if (received > 0) noteTrackingReports(nowTime64);
    if (startupInterrupted()) return false;
    if (!phase_steps::step(nowTime64)) return false;
    const ULONGLONG elapsedMs = diffTimeMilliseconds(startTime64, nowTime64);
    if (elapsedMs > phaseMs) return true;
    // Keys are not read during a phase, so only the socket may wake the wait: a
    // pending key byte would otherwise end every wait at once.
    if (received <= 0) {
      const ULONGLONG remainingMs = phaseMs + 1 - elapsedMs;
      waitForTrackingInput(remainingMs < kMaxPhaseWaitMs ? static_cast<int>(remainingMs) : kMaxPhaseWaitMs, false);
    }
  }
}
