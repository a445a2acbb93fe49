// positioncontrol: asks for the robots' radio addresses (one robot unless --robots
// says more), identifies and calibrates them through the tracking server, then
// drives them through the corners of the target pattern until q is pressed. The
// space bar forces a new identification.
//
// Options (see --help) give the address, switch the CSV log on and choose the
// tracking server's port; without any the program runs its dialogue as always.
//
// Exit status: 0 after q; 1 when start-up could not complete or the tracking server
// closed the connection; 2 for a bad command line; 128 + the signal number after
// SIGINT, SIGTERM, SIGHUP or SIGQUIT (and 129 when the terminal went away); 3 when
// the run would have ended with 0 but the radio link did not confirm the final stop;
// 4 when it would have ended with 0 but the CSV log could not be written.
// Whatever the way out, the robot is stopped and its LEDs switched off first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "PositionController.h"
#include "NetworkConnection.h"
#include "ProgramOptions.h"
#include "RadioLinkMonitor.h"
#include "RobotAddressInput.h"
#include "RobotRadio.h"
#include "RobotStop.h"
#include "RunOutputs.h"
#include "RunState.h"
#include "Shutdown.h"
#include "StatusScreen.h"
#include "Terminal.h"
#include "TrackingWait.h"
#include "TrackingWatchdog.h"
#include "Utility.h"

namespace {

// Longest idle wait of the main loop [ms]. Tracking data, a key and a signal all end
// the wait at once, so the bound only caps the idle wake-ups (each costs CPU); it
// stays below a camera frame period (33 ms at 30 fps).
const int kMainLoopWaitMs = 20;
// While tracking bytes keep coming in full receives, the rest of the pass (the
// watchdog, the radio check, the screen, the keys) runs at most this often [ms]: a
// frame of 100 particles takes a dozen receives, and its last command should not
// wait for a screen draw or the key reads between them.
const ULONGLONG kChecksInBurstMs = 5;
// Exit status of a run whose final stop the radio link did not confirm.
const int kStopUnconfirmedStatus = 3;
// Longest wait for standard output to take the closing lines at exit [ms].
const int kExitOutputWaitMs = 2000;

// The bounded waits are on unless POSITIONCONTROL_SPIN=1 asks for the original tight
// polling loop (for comparing reaction latency).
void chooseWaitMode() {
  const char* spin = std::getenv("POSITIONCONTROL_SPIN");
  run_state::setBoundedWaits(!(spin != nullptr && std::strcmp(spin, "1") == 0));
}

// Stops every robot and switches its LEDs off, then closes both links. True when
// the radio link confirmed every robot's stop; each robot gets one line saying
// whether it did, since only a confirmed stop is known to have reached the robot.
bool stopRobotsAndCloseLinks(int* currAddress, unsigned int numRobots) {
  bool allConfirmed = true;
  for (unsigned int i = 0; i < numRobots; i++) {
    setLeftSpeed(currAddress[i], 0);
    setRightSpeed(currAddress[i], 0);
    setRed(currAddress[i], 0);
    setGreen(currAddress[i], 0);
    setBlue(currAddress[i], 0);
    if (waitForUpdateChecked(currAddress[i]) == 0) {
      std::printf("\r\nRobot %d stopped.\n", currAddress[i]);
    } else {
      allConfirmed = false;
      std::fprintf(stderr,
                   "\r\nRobot %d: the stop could not be confirmed over the radio; the robot "
                   "may still be moving.\n",
                   currAddress[i]);
    }
  }
  stopCommunication();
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
  if (run_state::abandoned()) {
    std::printf("\r\nIdentification abandoned.\n");
    return 0;
  }
  return startFailed ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  std::string optionError;
  if (parseProgramOptions(argc, argv, &options, &optionError) != 0) {
    std::fprintf(stderr, "positioncontrol: %s\n", optionError.c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(programUsage(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("positioncontrol %s\n", programVersion());
    return 0;
  }

  // The robots under control, 1 .. kMaxRobots (the option's bounds), and their
  // addresses in the order typed.
  const unsigned int numRobots = options.robots;
  int currAddress[kMaxRobots];
  unsigned int exitProg = 0;

  // Also keeps a vanished reader of a piped standard output from ending the process
  // with the robot driving (SIGPIPE is ignored).
  shutdown_request::installSignalHandlers();
  chooseWaitMode();
  run_state::setTrackingServerPort(options.trackerPort);
  // A log asked for but impossible to write is found out before the robot moves.
  if (options.log) {
    enableDebugToFileNamed(options.logFile.c_str());
    if (printToFileFlag != 1) return 1;
  }
  terminal::sizeConsole();

  if (options.addressGiven) {
    for (unsigned int i = 0; i < numRobots; i++) currAddress[i] = options.addresses[i];
  } else if (readRobotAddresses(stdin, stdout, numRobots, currAddress) != 0) {
    // No robot was started, so nothing is left to stop.
    shutdown_request::shutdownFinished();
    if (shutdown_request::requested()) {
      std::printf("\n");
      return shutdown_request::exitStatus();
    }
    std::fprintf(stderr, "\nNo robot address given (end of input); exiting.\n");
    return 1;
  }

  startCommunication(currAddress, static_cast<int>(numRobots));
  // Keys must be readable before start: q between failed identifications ends it.
  terminal::enterKeyMode();

  if (startPositionController(currAddress, static_cast<int>(numRobots)) != 0) {
    const bool stopConfirmed = stopRobotsAndCloseLinks(currAddress, numRobots);
    disableDebugToFile();
    terminal::restore();
    shutdown_request::shutdownFinished();
    const int status = run_outputs::withOutputResult(withStopResult(reportStop(true), stopConfirmed));
    terminal::flushOutputWithin(kExitOutputWaitMs);
    return status;
  }

  bool stoppedEarly = false;
  // True once the identification's lines stand where the status screen was.
  bool screenLeft = false;
  // Whether the last pass read a full receive, and when the checks last ran in
  // this burst (or it began).
  bool inBurst = false;
  ULONGLONG burstChecks64 = 0;
  while (exitProg == 0) {
    if (mustStop()) {
      stoppedEarly = true;
      break;
    }
    positionControlExec();
    if (mustStop()) {
      stoppedEarly = true;
      break;
    }
    // One reading of the clock serves the rest of the pass.
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    // A full receive may have more behind it: the next pass polls at once, and the
    // checks below wait for the end of the burst (at most kChecksInBurstMs).
    if (recv_size >= kTcpReceiveSize) {
      if (!inBurst) burstChecks64 = now64;
      inBurst = true;
      if (elapsedMilliseconds(burstChecks64, now64) < kChecksInBurstMs) continue;
      burstChecks64 = now64;
    } else {
      inBurst = false;
    }
    // Both run on every pass, also when no tracking bytes came: a robot not seen
    // for half a second is stopped, and a radio link that stopped confirming shows.
    trackingWatchdogExec(now64);
    radioLinkExec(now64);
    // Redrawn at a rate a person can read, not on every pass (StatusScreen.h).
    statusScreenExec(numRobots, now64);
    if (QKeyPressed() != 0) exitProg = 1;
    if (SpaceKeyPressed() != 0) {
      // The last state stays readable above the identification's lines.
      statusScreenDrawNow(numRobots, now64);
      if (identifyRobotParticlesRetrying() != 0) {
        stoppedEarly = true;
        screenLeft = true;
        break;
      }
      // Its lines are written over the status screen: clear them, and the next pass
      // draws the screen whole.
      clearTerminal();
    }
    // Nothing more waiting: sleep until the tracking data (or a key) comes rather than
    // spin. A full receive may have more behind it, so the next pass polls at once;
    // a shorter one took all there was, and the wait returns at once if more came.
    if (recv_size < kTcpReceiveSize && exitProg == 0) waitForTrackingInput(kMainLoopWaitMs, true);
  }

  if (!screenLeft) {
    // The redraws are rate-limited: the final state is drawn before the closing lines.
    ULONGLONG end64 = 0;
    updateTime(nullptr, nullptr, &end64);
    statusScreenDrawNow(numRobots, end64);
  }
  const bool stopConfirmed = stopRobotsAndCloseLinks(currAddress, numRobots);
  disableDebugToFile();
  terminal::restore();
  // The robot is stopped: a closing console may now end the process.
  shutdown_request::shutdownFinished();
  // A signal during the last pass still counts: the status tells the caller why.
  const int status = (stoppedEarly || shutdown_request::requested()) ? reportStop(false) : 0;
  terminal::flushOutputWithin(kExitOutputWaitMs);
  return run_outputs::withOutputResult(withStopResult(status, stopConfirmed));
}
