// Every setting of one run, each with its default beside it. The command line fills
// one (app/ProgramOptions.cpp), start takes it once, and the controller reads its
// settings from the one start took. A state reset never touches it.
#pragma once

#include <string>
#include <vector>

#include "MotionSettings.h"
#include "RadioLinkMonitor.h"
#include "TargetPoints.h"
#include "TrackerConnect.h"

// --cycle: one control cycle per tracking frame on the newest data, or, as of old,
// one per receive of at most 300 bytes.
enum class CycleMode { Frame, Receive };

struct RunConfig {
  // The robots.
  unsigned int robots = 1;     // --robots N: robots under control, 1 .. kMaxRobots
  bool addressGiven = false;   // --address A[,B,...]: the prompts are skipped
  std::vector<int> addresses;  // one per robot, in the order of the prompts

  // The tracking server.
  std::string trackerHost = "127.0.0.1";  // --tracker-host HOST: a name or an IPv4 address
  int trackerPort = 3000;                 // --tracker-port N
  int trackerWaitS = kDefaultTrackerWaitS;  // --tracker-wait SECONDS, 0 .. kMaxTrackerWaitS
  bool anyParticleId = true;   // --particle-ids any|robots: which ids identification examines
  // An idle loop waits a few milliseconds for the tracking socket instead of
  // spinning; false (POSITIONCONTROL_SPIN=1) polls in a tight loop, as the
  // controller originally did, for latency comparisons.
  bool boundedWaits = true;

  // The course.
  bool waypointsGiven = false;  // --waypoints FILE: the waypoints read from it
  std::string waypointsFile;
  std::vector<Waypoint> waypoints = defaultWaypoints();
  bool reachGiven = false;      // --reach PX: the arrival distance [px]; else the start value's
  double reachPx = 0.0;
  ImageSize image;              // --image WxH: the camera image; its edges are the walls

  // How the robots move.
  HeadingEstimator heading = HeadingEstimator::Filter;  // --heading filter|odometry|aligned|camera
  double cameraDelayMs = -1.0;  // --camera-delay MS; below 0: measured at calibration
  bool spacingGuard = true;     // --no-spacing-guard: false
  bool runAwayRule = true;      // off with --heading camera (the original cycle) and in tests
  CycleMode cycle = CycleMode::Frame;  // --cycle frame|receive
  Progress progress = Progress::Robot;  // --progress robot|fleet

  // The radio.
  std::string radioLibrary;     // --radio-library PATH: loaded at start; empty: the built-in one
  RadioSupervisionChoice radioSupervision = RadioSupervisionChoice::Auto;  // --radio-supervision

  // What the run writes and shows.
  bool log = false;             // --log [FILE]: the CSV log is on for the run
  std::string logFile = "logFile.csv";
  std::string telemetryFile;    // --telemetry FILE: off when empty
  LoggedHeading logHeading = LoggedHeading::Steered;  // --log-heading steered|camera
  bool view = false;            // --view [PORT]: the controller's live view
  int viewPort = 8081;
  bool viewPortGiven = false;
  std::string viewAddress = "127.0.0.1";  // --view-address ADDR
  bool check = false;           // --check: the pre-flight check instead of a run

  // The MQTT broker (docs/mqtt.md). The password is never a setting of its own: it is
  // read from the environment or the file only when the client starts.
  bool mqtt = false;            // --mqtt HOST[:PORT]: on the MQTT broker there
  std::string mqttHost;
  int mqttPort = 1883;
  std::string arena = "arena";  // --arena NAME: letters, digits, '-' and '_'
  int mqttRate = 10;            // --mqtt-rate HZ: robot states per robot and second, 1 .. 30
  bool mqttCommands = false;    // --mqtt-commands: take stop, resume, quit and waypoints
  std::string mqttUser;         // --mqtt-user USER
  std::string mqttPasswordFile; // --mqtt-password-file FILE
  std::string mqttCaFile;       // --mqtt-cafile FILE: TLS, the broker checked against it
};

// The configuration the controller runs by: start installs its own with
// useRunConfig; until then (and in tests) the defaults.
const RunConfig& runConfig();
void useRunConfig(const RunConfig& config);
// The one in use, for the few settings tests change in place.
RunConfig& runConfigForChange();
