#include "MainLoop.h"

#include <cstdio>

#include "ControllerView.h"
#include "FrameLoop.h"
#include "InputWait.h"
#include "LoopDeadline.h"
#include "MqttBridge.h"
#include "NetworkConnection.h"
#include "PositionController.h"
#include "RadioCallWatch.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RunConfig.h"
#include "RunOutputs.h"
#include "RunState.h"
#include "Shutdown.h"
#include "StatusScreen.h"
#include "Telemetry.h"
#include "Terminal.h"
#include "TrackingWait.h"
#include "TrackingWatchdog.h"
#include "Utility.h"

namespace {

// While tracking bytes keep coming in full receives, the rest of the pass (the
// watchdog, the radio check, the screen, the keys) runs at most this often [ms]: a
// frame of 100 particles takes a dozen receives, and its last command should not
// wait for a screen draw or the key reads between them.
const ULONGLONG kChecksInBurstMs = 5;
// Exit status of a run whose final stop the radio link did not confirm.
const int kStopUnconfirmedStatus = 3;
// Longest wait for standard output to take the closing lines at exit [ms].
const int kExitOutputWaitMs = 2000;

// Stops every robot and switches its LEDs off, then closes both links. False only
// when the supervised link did not confirm some robot's stop; each robot gets one
// line saying what is known: stopped (confirmed), no command ever reached it, it may
// still be moving, or, unsupervised, that the stop was sent. A run that never
// commanded the robots (commanded false) sends the stop all the same but says nothing
// of a stop the link did not confirm: nothing of this run can have set them moving.
bool stopRobotsAndCloseLinks(int* currAddress, unsigned int numRobots, bool commanded) {
  bool allConfirmed = true;
  // Every robot's wheels before any confirmation is waited for: stopped one
  // confirmation after the other, twenty robots following each other at the safety
  // distance ran into the ones ahead, stopped already.
  for (unsigned int i = 0; i < numRobots; i++) {
    setLeftSpeed(currAddress[i], 0);
    setRightSpeed(currAddress[i], 0);
  }
  for (unsigned int i = 0; i < numRobots; i++) {
    setRed(currAddress[i], 0);
    setGreen(currAddress[i], 0);
    setBlue(currAddress[i], 0);
    const int a = currAddress[i];
    if (waitForUpdateChecked(a) == 0 && radioSupervised()) {
      std::printf("\r\nRobot %d stopped.\n", a);
    } else if (!commanded) {
      continue;
    } else if (!radioSupervised()) {
      std::printf("\r\nRobot %d: stop commands sent (not confirmed: the radio link is not "
                  "supervised); check that it has stopped.\n",
                  a);
    } else if (radioLinkNeverConfirmed(a)) {
      allConfirmed = false;
      std::fprintf(stderr,
                   "\r\nRobot %d: no command reached it; the radio address never confirmed "
                   "one (wrong address, robot off or out of radio range?).\n",
                   a);
    } else {
      allConfirmed = false;
      std::fprintf(stderr,
                   "\r\nRobot %d: the stop could not be confirmed over the radio; the robot "
                   "may still be moving.\n",
                   a);
    }
  }
  stopCommunication();
  // A hang in the calls above is still answered; from here on no call is made.
  radio_call_watch::stop();
  stopPositionController();
  return allConfirmed;
}

// The run's exit status once the stop is known: an unconfirmed stop never ends with
// the status of success.
int withStopResult(int status, bool stopConfirmed) {
  return (status == 0 && !stopConfirmed) ? kStopUnconfirmedStatus : status;
}

// True when the run must end without q: a signal, a closed tracking connection, or
// an identification the operator abandoned.
bool mustStop() {
  return shutdown_request::requested() || run_state::trackingConnectionClosed() || run_state::abandoned();
}

// Exit status for a run that ended other than by q during the run, with one line
// saying why (nothing more for a start-up failure, which start has reported).
int reportStop(bool startFailed) {
  if (shutdown_request::requested()) {
    if (terminal::inputHungUp()) {
      std::printf("\r\nThe terminal went away; stopped as on SIGHUP.\n");
    } else {
      std::printf("\r\nStopped by signal %d.\n", shutdown_request::signalNumber());
    }
    return shutdown_request::exitStatus();
  }
  if (run_state::trackingConnectionClosed()) {
    std::fprintf(stderr, "\r\nThe tracking server closed the connection.\n");
    return 1;
  }
  if (run_state::abandonedWithoutFrames()) {
    std::fprintf(stderr, "\r\nIdentification abandoned: no frames came from the tracking server.\n");
    return 1;
  }
  if (run_state::abandoned()) {
    std::printf("\r\nIdentification abandoned.\n");
    return 0;
  }
  return startFailed ? 1 : 0;
}

}  // namespace

namespace {

// The checks and outputs of every pass, also when no tracking bytes came: a robot not
// seen for half a second is stopped, a radio link that stopped confirming shows, the
// screen (redrawn at a rate a person can read, StatusScreen.h), the view and the
// broker get the state. True when the broker asked to quit.
bool runPassChecks(unsigned int numRobots, ULONGLONG now64) {
  trackingWatchdogExec(now64);
  radioLinkExec(now64);
  statusScreenExec(numRobots, now64);
  controller_view::publish(numRobots, now64);
  mqtt_bridge::exec(numRobots, now64);
  return mqtt_bridge::quitRequested();
}

// --cycle receive: the loop of old, one control cycle per receive of at most 300
// bytes.
RunEnd driveByReceives(unsigned int numRobots, bool* screenLeft) {
  // Whether the last pass read a full receive, and when the checks last ran in this
  // burst (or it began).
  bool inBurst = false;
  ULONGLONG burstChecks64 = 0;
  bool quit = false;
  // What the last wait found readable; the first pass samples the keys.
  unsigned readable = input_wait::kKeyboardReadable;
  while (!quit) {
    if (mustStop()) return RunEnd::StoppedEarly;
    positionControlExec();
    if (mustStop()) return RunEnd::StoppedEarly;
    // One reading of the clock serves the rest of the pass.
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    // A full receive may have more behind it: the next pass polls at once, and the
    // checks below wait for the end of the burst (at most kChecksInBurstMs).
    if (recv_size >= kTcpReceiveSize) {
      if (!inBurst) burstChecks64 = now64;
      inBurst = true;
      if (elapsedMilliseconds(burstChecks64, now64) < kChecksInBurstMs && identifyRobotParticlesFlag == 0) continue;
      burstChecks64 = now64;
    } else {
      inBurst = false;
    }
    if (runPassChecks(numRobots, now64)) quit = true;
    // The keys are read only when the wait saw them readable (without bounded waits,
    // on every pass): a read that finds nothing is a system call for nothing.
    const bool sampleKeys = (readable & input_wait::kKeyboardReadable) != 0 || !run_state::boundedWaits();
    readable = 0;
    if (sampleKeys && QKeyPressed() != 0) quit = true;
    // A stop latched over MQTT holds the wheels: no identification may spin them.
    const bool spacePressed = sampleKeys && SpaceKeyPressed() != 0 && !mqtt_bridge::refuseSpaceBar();
    // The space bar, or the control cycle after a robot missed five steps in a row.
    if (spacePressed || identifyRobotParticlesFlag == 1) {
      mqtt_bridge::setState(mqtt_text::ArenaState::Identifying);
      const int abandoned = runIdentification(numRobots, now64);
      mqtt_bridge::setState(mqtt_text::ArenaState::Driving);
      if (abandoned != 0) {
        *screenLeft = true;
        return RunEnd::StoppedEarly;
      }
    }
    // Nothing more waiting: sleep until the tracking data or a key comes, or the next
    // check falls due, rather than spin. A full receive may have more behind it, so
    // the next pass polls at once; a shorter one took all there was, and the wait
    // returns at once if more came.
    if (recv_size < kTcpReceiveSize && !quit) {
      ULONGLONG waitFrom64 = 0;
      updateTime(nullptr, nullptr, &waitFrom64);
      readable = waitForTrackingInput(msUntilNextCheck(waitFrom64), true);
    }
  }
  return RunEnd::Quit;
}

}  // namespace

RunEnd driveUntilStopped(unsigned int numRobots, bool* screenLeft) {
  if (runConfig().cycle == CycleMode::Receive) return driveByReceives(numRobots, screenLeft);
  FrameLoop loop(numRobots);
  PassHooks hooks;
  if (mqtt_bridge::running()) {
    hooks.exec = [](unsigned int n, ULONGLONG now64) {
      mqtt_bridge::exec(n, now64);
      return mqtt_bridge::quitRequested();
    };
    // A stop latched over MQTT holds the wheels: no identification may spin them.
    hooks.refuseSpaceBar = [] { return mqtt_bridge::refuseSpaceBar(); };
    hooks.identifying = [](bool on) {
      mqtt_bridge::setState(on ? mqtt_text::ArenaState::Identifying : mqtt_text::ArenaState::Driving);
    };
  }
  loop.setPassHooks(hooks);
  while (loop.pass()) {
  }
  *screenLeft = loop.screenLeft();
  return loop.end() == LoopEnd::Quit ? RunEnd::Quit : RunEnd::StoppedEarly;
}

int shutDown(int* currAddress, unsigned int numRobots, RunEnd end, bool screenLeft) {
  if (end != RunEnd::StartFailed && !screenLeft) {
    // The redraws are rate-limited: the final state is drawn before the closing lines.
    ULONGLONG end64 = 0;
    updateTime(nullptr, nullptr, &end64);
    statusScreenDrawNow(numRobots, end64);
  }
  // Start takes the robots over (numRobotsToControl) only once the tracking server
  // has accepted; before that no command went to any robot.
  const bool commanded = end != RunEnd::StartFailed || numRobotsToControl > 0;
  const bool stopConfirmed = stopRobotsAndCloseLinks(currAddress, numRobots, commanded);
  mqtt_bridge::close();
  disableDebugToFile();
  telemetry::close();
  controller_view::close();
  terminal::restore();
  // The robot is stopped: a closing console may now end the process.
  shutdown_request::shutdownFinished();
  // A signal during the last pass still counts: the status tells the caller why.
  const bool quitCleanly = end == RunEnd::Quit && !shutdown_request::requested();
  const int status = quitCleanly ? 0 : reportStop(end == RunEnd::StartFailed);
  terminal::flushOutputWithin(kExitOutputWaitMs);
  return run_outputs::withOutputResult(withStopResult(status, stopConfirmed));
}
