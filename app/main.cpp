// positioncontrol: asks for the robots' radio addresses (one robot unless --robots
// says more), identifies and calibrates them through the tracking server, then
// drives them through the corners of the target pattern until q is pressed. The
// space bar forces a new identification.
//
// Options (see --help) give the address, switch the CSV log on and choose the
// tracking server's port; without any the program runs its dialogue as always.
//
// Exit status: 0 after q; 1 when start-up could not complete, the radio library could
// not be loaded or started, or the tracking server closed the connection; 2 for a
// bad command line; 128 + the signal number after
// SIGINT, SIGTERM, SIGHUP or SIGQUIT (and 129 when the terminal went away); 3 when
// the run would have ended with 0 but the supervised radio link did not confirm the
// final stop (an unsupervised link confirms nothing, so its stop is only "sent"), or
// a stop could not be sent at all (q while a radio library call hung); 4 when it
// would have ended with 0 but the CSV log or the telemetry could not be written.
// Whatever the way out, the robot is stopped and its LEDs switched off first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "BuiltInRadio.h"
#include "PositionController.h"
#include "MainLoop.h"
#include "MqttBridge.h"
#include "MqttSetUp.h"
#include "PhaseSteps.h"
#include "ProgramOptions.h"
#include "RadioCallWatch.h"
#include "RadioLibraryLoader.h"
#include "RadioLinkMonitor.h"
#include "RadioOperations.h"
#include "RobotAddressInput.h"
#include "RobotRadio.h"
#include "ControllerView.h"
#include "Telemetry.h"
#include "RunState.h"
#include "SetUpCheck.h"
#include "Shutdown.h"
#include "Terminal.h"
#include "Utility.h"

namespace {

// The bounded waits are on unless POSITIONCONTROL_SPIN=1 asks for the original tight
// polling loop (for comparing reaction latency).
bool boundedWaitsWanted() {
  const char* spin = std::getenv("POSITIONCONTROL_SPIN");
  return !(spin != nullptr && std::strcmp(spin, "1") == 0);
}

// The radio library of the run, installed before any radio call: the one loaded
// from --radio-library, or the built-in one. Says which on the start-up lines, and
// how the link is supervised. False, with one line on standard error, when it cannot
// be had (a library that lacks operations is named with all it lacks).
bool chooseRadioLibrary(const ProgramOptions& options) {
  RadioOperations operations{};
  std::string name;
  std::string error;
  bool ok = false;
  if (!options.radioLibrary.empty()) {
    name = "the radio library " + options.radioLibrary + " (loaded at run time)";
    ok = loadRadioLibrary(options.radioLibrary.c_str(), &operations, &error);
  } else {
    ok = builtInRadioOperations(&operations, &name, &error);
  }
  if (!ok) {
    std::fprintf(stderr, "positioncontrol: %s; nothing was sent to any robot.\n", error.c_str());
    return false;
  }
  useRadioOperations(operations);
  setRadioSupervision(chooseRadioSupervision(options.radioSupervision, radioLibraryReportsDelivery()));
  const char* how = "not supervised: nothing it returns is known to mean delivery, so commands "
                    "are sent but never confirmed";
  if (radioSupervision() == RadioSupervision::Reports) {
    how = "supervised: it reports which commands the robots confirmed";
  } else if (radioSupervision() == RadioSupervision::WaitResult) {
    how = "supervised by its waitForUpdate result (--radio-supervision on)";
  }
  std::printf("Radio: %s, %s.\n", name.c_str(), how);
  return true;
}

// Opens the radio link. A library that reports delivery also means its result: one
// that could not start stops the program here, before any identification. Any other
// library's result is not defined and is not looked at.
bool startRadioLink(int* currAddress, unsigned int numRobots) {
  const int result = startCommunication(currAddress, static_cast<int>(numRobots));
  if (result == 0 || radioSupervision() != RadioSupervision::Reports) return true;
  std::fprintf(stderr,
               "positioncontrol: the radio library could not start the link to the robots "
               "(startCommunication returned %d); check the radio and its port. No robot was "
               "driven.\n",
               result);
  // Nothing reached a robot. The library stays loaded: its threads may run on.
  disableDebugToFile();
  shutdown_request::shutdownFinished();
  return false;
}

// The parsed command line, or the status to end with at once (--help, --version, a
// bad option): true when the program goes on.
bool readCommandLine(int argc, char** argv, ProgramOptions* options, int* status) {
  std::string optionError;
  if (parseProgramOptions(argc, argv, options, &optionError) != 0) {
    std::fprintf(stderr, "positioncontrol: %s\n", optionError.c_str());
    *status = 2;
    return false;
  }
  if (options->help) {
    std::fputs(programUsage(), stdout);
    *status = 0;
    return false;
  }
  if (options->version) {
    std::printf("positioncontrol %s\n", programVersion());
    *status = 0;
    return false;
  }
  return true;
}

// The controller's view, by arena-sim's rule for its own: the default port taken is
// a warning and the run goes on without the view, a port given and taken is an
// error. False for an error.
bool openControllerView(const ProgramOptions& options) {
  if (!controller_view::built()) {
    std::fprintf(stderr, "This build has no controller view (--view); running without it.\n");
    return true;
  }
  std::string error;
  bool portInUse = false;
  if (!controller_view::open(options.viewAddress, static_cast<std::uint16_t>(options.viewPort), &error,
                             &portInUse)) {
    if (portInUse && !options.viewPortGiven) {
      std::fprintf(stderr, "%s; running without the controller view.\n", error.c_str());
      return true;
    }
    std::fprintf(stderr, "positioncontrol: %s\n", error.c_str());
    return false;
  }
  if (options.viewAddress != "127.0.0.1") {
    std::fprintf(stderr, "The controller view is served on %s: anyone on that network can watch.\n",
                 options.viewAddress.c_str());
  }
  std::printf("Controller view: http://%s:%d/\n", options.viewAddress.c_str(), options.viewPort);
  return true;
}

// Signals, the log, the telemetry and the view, before any robot is addressed. False when a file asked for cannot be created: found out
// before the robot moves.
bool prepareRun(const ProgramOptions& options) {
  // Also keeps a vanished reader of a piped standard output from ending the process
  // with the robot driving (SIGPIPE is ignored).
  shutdown_request::installSignalHandlers();
  if (options.log) {
    enableDebugToFileNamed(options.logFile.c_str());
    if (printToFileFlag != 1) return false;
  }
  if (!options.telemetryFile.empty()) {
    ULONGLONG start64 = 0;
    updateTime(nullptr, nullptr, &start64);
    if (!telemetry::open(options.telemetryFile.c_str(), start64)) return false;
  }
  if (options.view && !openControllerView(options)) return false;
  terminal::sizeConsole();
  return true;
}

// The robots' addresses from --address or the operator's prompt. False when none was
// given (end of input, or a signal while the prompt waited); *status then says how
// the program ends. No robot was started, so nothing is left to stop.
bool readAddresses(const ProgramOptions& options, int* currAddress, int* status) {
  if (options.addressGiven) {
    for (unsigned int i = 0; i < options.robots; i++) currAddress[i] = options.addresses[i];
    return true;
  }
  if (readRobotAddresses(stdin, stdout, options.robots, currAddress) == 0) return true;
  shutdown_request::shutdownFinished();
  if (shutdown_request::requested()) {
    std::printf("\n");
    *status = shutdown_request::exitStatus();
  } else {
    std::fprintf(stderr, "\nNo robot address given (end of input); exiting.\n");
    *status = 1;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  ProgramOptions options;
  int status = 0;
  if (!readCommandLine(argc, argv, &options, &status)) return status;
  options.boundedWaits = boundedWaitsWanted();
  // A library that cannot be had is found out before the dialogue; nothing was sent.
  if (!chooseRadioLibrary(options)) return 1;
  if (options.check) {
    shutdown_request::installSignalHandlers();
    int addresses[kMaxRobots];
    if (!readAddresses(options, addresses, &status)) return status;
    return runSetUpCheck(options, addresses, options.robots);
  }
  if (!prepareRun(options)) return 1;

  // The robots under control, 1 .. kMaxRobots (the option's bounds), and their
  // addresses in the order typed.
  const unsigned int numRobots = options.robots;
  int currAddress[kMaxRobots];
  if (!readAddresses(options, currAddress, &status)) return status;

  if (!startMqtt(options, currAddress, numRobots)) {
    disableDebugToFile();
    shutdown_request::shutdownFinished();
    return 1;
  }
  // From the first radio call on, a call that does not return is shown and q still
  // ends the run.
  radio_call_watch::publishRobotAddresses(currAddress, numRobots);
  radio_call_watch::start();
  if (!startRadioLink(currAddress, numRobots)) {
    radio_call_watch::stop();
    mqtt_bridge::close();
    return 1;
  }
  // Keys must be readable before start: q between failed identifications ends it,
  // and q in their timed phases too.
  terminal::enterKeyMode();
  phase_steps::enable(true);

  bool screenLeft = false;
  mqtt_bridge::setState(mqtt_text::ArenaState::Identifying);
  const bool started = startPositionController(options, currAddress, static_cast<int>(numRobots)) == 0;
  if (started) mqtt_bridge::setState(mqtt_text::ArenaState::Driving);
  const RunEnd end = started ? driveUntilStopped(numRobots, &screenLeft) : RunEnd::StartFailed;
  radio_call_watch::publishRobotAddresses(robotAddress, numRobots);
  return shutDown(currAddress, numRobots, end, screenLeft);
}
