#include "PhaseSteps.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "ConsoleLock.h"
#include "ControllerView.h"
#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RunState.h"
#include "TrackingWatchdog.h"

namespace phase_steps {
namespace {

bool on = false;
std::string shown;
// The tracking client's message count when the stream was last seen moving, and when.
unsigned int lastMessages = 0;
ULONGLONG lastMessage64 = 0;
bool stalledStopSent = false;

}  // namespace

void enable(bool o) {
  on = o;
  shown.clear();
  stalledStopSent = false;
}

bool enabled() { return on; }

void show(const char* text) {
  if (!on || shown == text) return;
  shown = text;
  std::lock_guard<std::mutex> console(consoleLock());
  std::printf("%s\n", text);
  std::fflush(stdout);
}

bool step(ULONGLONG now64) {
  if (!on) return true;
  radioLinkExec(now64);
  controller_view::publishPhase(shown, now64);
  // No frame for as long as the watchdog allows: a spinning robot is not left
  // spinning blind (the phase goes on and judges what it saw).
  if (trackingClient.messageSerial != lastMessages || lastMessage64 == 0) {
    lastMessages = trackingClient.messageSerial;
    lastMessage64 = now64;
    stalledStopSent = false;
  } else if (!stalledStopSent && elapsedMilliseconds(lastMessage64, now64) > kTrackingLostMs) {
    stalledStopSent = true;
    for (unsigned int i = 0; i < numRobotsToControl; ++i) {
      setLeftSpeed(initAddress[i], 0);
      setRightSpeed(initAddress[i], 0);
    }
  }
  bool quit = false;
  {
    std::lock_guard<std::mutex> console(consoleLock());
    quit = QKeyPressed() != 0;
  }
  if (!quit) return true;
  run_state::noteAbandoned();
  return false;
}

}  // namespace phase_steps
