// The program's command line. With no arguments the program runs its dialogue as
// always (the address is asked for, the tracking server is 127.0.0.1:3000, no log).
#pragma once

#include <string>
#include <vector>

#include "MotionSettings.h"
#include "RadioLinkMonitor.h"
#include "TargetPoints.h"

struct ProgramOptions {
  bool help = false;
  bool version = false;
  unsigned int robots = 1;    // --robots N: robots under control, 1 .. kMaxRobots
  bool addressGiven = false;  // --address A[,B,...]: the prompts are skipped
  std::vector<int> addresses; // one per robot, in the order of the prompts
  bool log = false;           // --log [FILE]: the CSV log is on for the run
  std::string logFile = "logFile.csv";
  int trackerPort = 3000;     // --tracker-port N
  std::string telemetryFile;  // --telemetry FILE: off when empty
  std::string radioLibrary;   // --radio-library PATH: loaded at start; empty: the built-in one
  RadioSupervisionChoice radioSupervision = RadioSupervisionChoice::Auto;  // --radio-supervision
  std::string trackerHost = "127.0.0.1";  // --tracker-host HOST: a name or an IPv4 address
  bool waypointsGiven = false;  // --waypoints FILE: the waypoints read from it
  std::string waypointsFile;
  std::vector<Waypoint> waypoints;
  bool reachGiven = false;    // --reach PX: the arrival distance [px]
  double reachPx = 0.0;
  ImageSize image;            // --image WxH: the camera image the waypoints lie in
  bool check = false;         // --check: the pre-flight check instead of a run
  bool anyParticleId = true;  // --particle-ids any|robots: which ids identification examines
  bool view = false;          // --view [PORT]: the controller's live view
  int viewPort = 8081;
  bool viewPortGiven = false;
  std::string viewAddress = "127.0.0.1";  // --view-address ADDR
  HeadingEstimator heading = HeadingEstimator::CameraWithOdometry;  // --heading odometry|aligned|camera
  bool spacingGuard = true;   // --no-spacing-guard: false
};

// Parses argv[1 .. argc-1] into *options. 0 on success; 2 for a bad command line,
// with the reason (one line, no line end) in *error. --address must give one distinct
// address per robot: a list that does not match --robots, or names a robot twice
// (identification could never tell the two apart), is refused. A waypoint file that
// cannot be read or holds a bad line is a bad command line too (the reason names the
// file and line), as are default waypoints outside the --image.
int parseProgramOptions(int argc, const char* const* argv, ProgramOptions* options,
                        std::string* error);

// The text of --help.
const char* programUsage();
// The program's version, as --version prints it.
const char* programVersion();
