#include "PhaseSteps.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "ConsoleLock.h"
#include "ControllerView.h"
#include "InputWait.h"
#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RemoteStop.h"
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
std::function<bool(ULONGLONG)> commandHook;
// Between two looks at the commands and the keys while a stop holds a phase [ms].
const int kHeldLookMs = 50;

bool qPressed() {
  std::lock_guard<std::mutex> console(consoleLock());
  return QKeyPressed() != 0;
}

void stopEveryRobot() {
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    setLeftSpeed(initAddress[i], 0);
    setRightSpeed(initAddress[i], 0);
  }
}

// While a stop from outside holds: the robots stopped (by their typed addresses, as
// identification may have filed none yet), q and the commands still read. False when
// the run is to end.
bool holdWhileStopped(ULONGLONG now64) {
  if (!remote_stop::latched()) return true;
  stopEveryRobot();
  while (remote_stop::latched()) {
    if (qPressed()) return false;
    input_wait::waitForInput(input_wait::kNoSocket, true, kHeldLookMs);
    updateTime(nullptr, nullptr, &now64);
    radioLinkExec(now64);
    if (commandHook && commandHook(now64)) return false;
  }
  return true;
}

}  // namespace

void setCommandHook(std::function<bool(ULONGLONG now64)> hook) { commandHook = std::move(hook); }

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
    stopEveryRobot();
  }
  const bool goOn = !qPressed() && !(commandHook && commandHook(now64)) && holdWhileStopped(now64);
  if (goOn) return true;
  run_state::noteAbandoned();
  return false;
}

}  // namespace phase_steps
