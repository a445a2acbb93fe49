#include "FrameLoop.h"

#include "ConsoleLock.h"
#include "ControllerView.h"
#include "FrameAge.h"
#include "FrameCycle.h"
#include "InputWait.h"
#include "LoopDeadline.h"
#include "NetworkConnection.h"
#include "PositionController.h"
#include "RadioCallWatch.h"
#include "RadioLinkMonitor.h"
#include "RunState.h"
#include "Shutdown.h"
#include "StatusScreen.h"
#include "TrackingWait.h"
#include "TrackingWatchdog.h"

namespace {

// True when the run must end without q: a signal, a closed tracking connection, or
// an identification the operator abandoned.
bool mustStop() {
  return shutdown_request::requested() || run_state::trackingConnectionClosed() || run_state::abandoned();
}

// Control resumes after start or an identification: the report rate counts from
// the next bytes, every LED level and reading is sent anew, and the frames before
// are not steered by.
void beginControl() {
  restartReportRate();
  forgetControlledFrame();
  forgetSentRadioState();
  resetFrameAge();
  radio_call_watch::publishRobotAddresses(robotAddress, numRobotsToControl);
}

}  // namespace

FrameLoop::FrameLoop(unsigned int numRobots) : numRobots_(numRobots), readable_(input_wait::kKeyboardReadable) {
  beginControl();
}

bool FrameLoop::pass() {
  const PassTime now = readPassTime();
  if (mustStop()) {
    end_ = LoopEnd::StoppedEarly;
    return false;
  }
  const auto steer = [&now] {
    noteFrameControlled();
    controlFrameExec(now);
  };
  const TrackingDrain drain = drainTrackingSocket(now, steer);
  if (drain.closed) {
    end_ = LoopEnd::StoppedEarly;
    return false;
  }
  if (drain.newFrame) steer();
  trackingWatchdogExec(now.ticks);
  radioLinkExec(now.ticks);
  bool quit = false;
  bool spacePressed = false;
  {
    std::lock_guard<std::mutex> console(consoleLock());
    // The watcher wrote over the screen while a radio call hung.
    if (radio_call_watch::takeConsoleWritten()) {
      clearTerminal();
      invalidateStatusScreen();
    }
    statusScreenExec(numRobots_, now.ticks);
    // The keys are read only when the wait saw them readable: a read that finds
    // nothing is a system call for nothing.
    if ((readable_ & input_wait::kKeyboardReadable) != 0 || !run_state::boundedWaits()) {
      quit = QKeyPressed() != 0;
      spacePressed = SpaceKeyPressed() != 0;
    }
  }
  controller_view::publish(numRobots_, now.ticks);
  if (hooks_.exec && hooks_.exec(numRobots_, now.ticks)) quit = true;
  if (spacePressed && hooks_.refuseSpaceBar && hooks_.refuseSpaceBar()) spacePressed = false;
  readable_ = 0;
  // The space bar, or the control cycle after a robot missed five steps in a row; with
  // q in the same pass the identification runs to its end first.
  if (spacePressed || identifyRobotParticlesFlag == 1) {
    if (hooks_.identifying) hooks_.identifying(true);
    if (runIdentification(numRobots_, now.ticks) != 0) {
      screenLeft_ = true;
      end_ = LoopEnd::StoppedEarly;
      return false;
    }
    if (hooks_.identifying) hooks_.identifying(false);
    beginControl();
  }
  if (quit) {
    end_ = LoopEnd::Quit;
    return false;
  }
  // A signal ends the wait early; the next pass looks at why. Without bounded waits
  // the wait only looks.
  const int waitMs = run_state::boundedWaits() ? msUntilNextCheck(now.ticks) : 0;
  readable_ = input_wait::waitForInput(TrackingSocket(), true, waitMs);
  return true;
}
