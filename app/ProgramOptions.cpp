#include "ProgramOptions.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "ArenaName.h"
#include "PositionController.h"
#include "RobotAddressInput.h"
#include "WaypointFile.h"

namespace {

// A decimal number low .. high, nothing else.
bool parseBoundedNumber(const char* text, long low, long high, long* number) {
  // The first character must be a digit because strtol would otherwise skip leading blanks and
  // accept a sign: " 80" and "+80" are refused here. A missing argument arrives as null and is
  // refused too, so callers may pass it unchecked.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  // strtol sets errno on overflow but does not clear it, so a value left by an earlier call would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // *end is the first character strtol did not use: for "80x" it is 'x', so the text is refused
  // instead of being read as 80. *number is left alone on a refusal.
  if (errno != 0 || *end != '\0' || value < low || value > high) return false;
  *number = value;
  return true;
}

// A TCP port: a decimal number 1 .. 65535.
bool parsePort(const char* text, int* port) {
  // The range is checked on a long, so "70000" is refused before the cast to int and *port keeps
  // its old value.
  long value = 0;
  if (!parseBoundedNumber(text, 1, 65535, &value)) return false;
  *port = static_cast<int>(value);
  return true;
}

// Ends an error message with the refused word, as in: , not "abc". With no word (null) it adds
// nothing, since a std::string must not be built from null.
std::string quotedOrEmpty(const char* text) {
  return text != nullptr ? std::string(", not \"") + text + "\"" : std::string();
}

// "A" or "A,B,...": each a positive address. False with the reason in *error.
bool parseAddressList(const char* text, std::vector<int>* addresses, std::string* error) {
  // text must not be null here; the caller tests that first.
  const std::string list = text;
  std::size_t from = 0;
  for (;;) {
    const std::size_t comma = list.find(',', from);
    // For "12,7" the first comma is at 2, so the item is "12" and from becomes 3; no further comma
    // is found and the rest, "7", is the last item. A doubled or trailing comma gives an empty
    // item, which parseRobotAddress refuses as Empty.
    const std::string item = list.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
    int address = 0;
    const AddressParse parsed = parseRobotAddress(item.c_str(), &address);
    if (parsed != AddressParse::Ok) {
      *error = "--address " + list + ": " + addressParseMessage(parsed);
      return false;
    }
    // Addresses ahead of a bad item have already been appended, so the list is complete only when
    // this function returns true.
    addresses->push_back(address);
    if (comma == std::string::npos) return true;
    from = comma + 1;
  }
}

// One address per robot, none twice. False with the reason in *error.
bool checkAddressesFitRobots(const ProgramOptions& options, std::string* error) {
  const std::size_t given = options.addresses.size();
  // Without --robots the count is 1, so "--address 4,9" alone is refused. main copies one address
  // per robot out of this list and relies on the two counts being equal.
  if (given != options.robots) {
    *error = "--address gives " + std::to_string(given) + " address" + (given == 1 ? "" : "es") +
             " for " + std::to_string(options.robots) + " robot" + (options.robots == 1 ? "" : "s") +
             " (--robots N takes N addresses, separated by commas)";
    return false;
  }
  for (unsigned int i = 0; i < given; ++i) {
    // Searches just the i entries before this one, so an address is not compared with itself: for
    // 5,7,5 the first two pass and i = 2 finds index 0.
    if (robotWithAddress(options.addresses.data(), i, options.addresses[i]) >= 0) {
      *error = "--address names robot address " + std::to_string(options.addresses[i]) +
               " twice; each robot needs its own";
      return false;
    }
  }
  return true;
}

// A positive number of pixels (a fraction allowed), at most 10000.
bool parseReach(const char* text, double* reachPx) {
  // The leading digit rules out signs, blanks and the words strtod knows, such as "inf" and "nan".
  // It also refuses ".5", while "0.5" passes.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // Zero fails the first comparison, as would a NaN. "1e3" passes as 1000; "1e999" overflows, sets
  // errno and is refused.
  if (errno != 0 || *end != '\0' || !(value > 0.0) || value > 10000.0) return false;
  *reachPx = value;
  return true;
}

// Milliseconds 0 .. 2000 (a fraction allowed).
bool parseDelayMs(const char* text, double* ms) {
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  if (errno != 0 || *end != '\0' || !(value >= 0.0) || value > 2000.0) return false;
  *ms = value;
  return true;
}

// --heading's names of the estimators.
bool parseHeading(const char* text, HeadingEstimator* estimator) {
  const struct {
    const char* name;
    HeadingEstimator estimator;
  } names[] = {{"filter", HeadingEstimator::Filter},
               {"odometry", HeadingEstimator::CameraWithOdometry},
               {"aligned", HeadingEstimator::AlignedOdometry},
               {"camera", HeadingEstimator::Camera}};
  for (const auto& n : names) {
    if (text != nullptr && std::strcmp(text, n.name) == 0) {
      *estimator = n.estimator;
      return true;
    }
  }
  return false;
}

// --progress's names of the ways to step on.
bool parseProgress(const char* text, Progress* progress) {
  if (text != nullptr && std::strcmp(text, "robot") == 0) {
    *progress = Progress::Robot;
  } else if (text != nullptr && std::strcmp(text, "fleet") == 0) {
    *progress = Progress::Fleet;
  } else {
    return false;
  }
  return true;
}

// "WxH", each 1 .. 100000 pixels.
bool parseImage(const char* text, ImageSize* image) {
  if (text == nullptr) return false;
  const char* x = std::strchr(text, 'x');
  if (x == nullptr) return false;
  long width = 0;
  long height = 0;
  const std::string w(text, x);
  if (!parseBoundedNumber(w.c_str(), 1, 100000, &width) || !parseBoundedNumber(x + 1, 1, 100000, &height)) return false;
  // Both numbers have passed by now, so a bad height cannot leave a new width beside the old
  // height.
  image->width = static_cast<int>(width);
  image->height = static_cast<int>(height);
  return true;
}

// The waypoints of the run inside the image: the file's, read now, or the defaults.
bool readWaypoints(ProgramOptions* options, std::string* error) {
  // The reader is given options->image as well, so --image must have been parsed before this call.
  if (options->waypointsGiven) {
    return readWaypointFile(options->waypointsFile, options->image, &options->waypoints, error);
  }
  // The defaults are checked but not copied: options->waypoints stays empty, and a user of it has
  // to look at waypointsGiven first.
  for (const Waypoint& w : defaultWaypoints()) {
    // Pixels run from 0 to width - 1, so a coordinate equal to the size is already outside. With
    // --image 400x480 a default waypoint at x = 425 is refused.
    if (w.x >= options->image.width || w.y >= options->image.height) {
      *error = "--image " + std::to_string(options->image.width) + "x" + std::to_string(options->image.height) +
               ": the default waypoint (" + std::to_string(w.x) + ", " + std::to_string(w.y) +
               ") lies outside it; give the waypoints with --waypoints FILE";
      return false;
    }
  }
  return true;
}

// "HOST" or "HOST:PORT" (the port 1 .. 65535).
bool parseHostAndPort(const char* text, std::string* host, int* port) {
  if (text == nullptr || *text == '\0' || std::strncmp(text, "--", 2) == 0) return false;
  const std::string value = text;
  const std::size_t colon = value.rfind(':');
  if (colon == std::string::npos) {
    *host = value;
    return true;
  }
  if (colon == 0 || value.find(':') != colon) return false;
  if (!parsePort(value.c_str() + colon + 1, port)) return false;
  *host = value.substr(0, colon);
  return true;
}

// The MQTT options beside --mqtt mean nothing without it; the password file needs
// the user it is the password of.
bool checkMqttOptions(const ProgramOptions& o, std::string* error) {
  const RunConfig defaults;
  const bool mqttOnly = o.arena != defaults.arena || o.mqttRate != defaults.mqttRate || o.mqttCommands ||
                        !o.mqttUser.empty() || !o.mqttPasswordFile.empty() || !o.mqttCaFile.empty();
  if (!o.mqtt && mqttOnly) {
    *error = "--arena, --mqtt-rate, --mqtt-commands, --mqtt-user, --mqtt-password-file and --mqtt-cafile need "
             "--mqtt HOST[:PORT]";
    return false;
  }
  if (!o.mqttPasswordFile.empty() && o.mqttUser.empty()) {
    *error = "--mqtt-password-file needs --mqtt-user USER";
    return false;
  }
  return true;
}

// What follows an option's name on the command line.
enum class Argument {
  None,      // nothing: a switch
  Required,  // the next word, whatever it is (the setter gets nullptr at the end)
  Optional,  // the next word, unless it is another option ("--...") or empty
};

// Sets the option from its word (nullptr when there is none); false with the
// reason in *error when the word is not acceptable.
using Setter = bool (*)(const char* value, ProgramOptions& o, std::string* error);

// One option: its name, its argument and its lines as --help shows them, and what
// it sets.
struct OptionRow {
  const char* name;
  const char* argument;
  Argument takes;
  std::string help;  // the first line stands beside the name, the others below it
  Setter set;
};

bool refuse(std::string* error, const std::string& reason) {
  *error = reason;
  return false;
}

// A word that names something (a file, a path, an address): present and not empty.
bool named(const char* value) { return value != nullptr && *value != '\0'; }

// The default course as --help writes it: "x,y x,y ...".
std::string defaultCourseText() {
  std::string text;
  for (const Waypoint& w : defaultWaypoints()) {
    text += (text.empty() ? "" : " ") + std::to_string(w.x) + "," + std::to_string(w.y);
  }
  return text;
}

std::string defaultReachText() {
  char text[32];
  std::snprintf(text, sizeof text, "%g", kDefaultReachPx);
  return text;
}

// In the order --help lists them.
const OptionRow kOptions[] = {
    {"--robots", "N", Argument::Required,
     "the number of robots to drive, 1 .. 100 (default 1); all\n"
     "must be in the camera's view",
     [](const char* v, ProgramOptions& o, std::string* error) {
       long robots = 0;
       if (!parseBoundedNumber(v, 1, kMaxRobots, &robots))
         return refuse(error, "--robots needs a robot count 1 .. " + std::to_string(kMaxRobots) + quotedOrEmpty(v));
       o.robots = static_cast<unsigned int>(robots);
       return true;
     }},
    {"--address", "A[,B..]", Argument::Required,
     "the robots' radio addresses (positive numbers), one per\n"
     "robot, separated by commas; without it the program asks\n"
     "for each",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (v == nullptr) return refuse(error, "--address needs a robot address");
       o.addresses.clear();
       if (!parseAddressList(v, &o.addresses, error)) return false;
       o.addressGiven = true;
       return true;
     }},
    {"--log", "[FILE]", Argument::Optional, "write the control loop's CSV log (default logFile.csv)",
     [](const char* v, ProgramOptions& o, std::string*) {
       o.log = true;
       if (v != nullptr) o.logFile = v;
       return true;
     }},
    {"--telemetry", "FILE", Argument::Required,
     "write what the controller believed and did, per robot and\n"
     "report, as CSV (joins arena-sim's trace on frame, address)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--telemetry needs a file name");
       o.telemetryFile = v;
       return true;
     }},
    {"--radio-library", "PATH", Argument::Required,
     "load this radio library (the robot maker's) at start\n"
     "instead of the one built in",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--radio-library needs the path of a radio library");
       o.radioLibrary = v;
       return true;
     }},
    {"--radio-supervision", "auto|on|off", Argument::Required,
     "auto (default): the link's confirmations\n"
     "are trusted only from a library that says it reports\n"
     "delivery; on: also trust waitForUpdate's result of one\n"
     "that does not; off: never (commands sent unconfirmed)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       const std::string value = v != nullptr ? v : "";
       if (value == "auto") {
         o.radioSupervision = RadioSupervisionChoice::Auto;
       } else if (value == "on") {
         o.radioSupervision = RadioSupervisionChoice::On;
       } else if (value == "off") {
         o.radioSupervision = RadioSupervisionChoice::Off;
       } else {
         return refuse(error, "--radio-supervision needs auto, on or off" + quotedOrEmpty(v));
       }
       return true;
     }},
    {"--tracker-port", "N", Argument::Required, "the tracking server's TCP port (default 3000)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parsePort(v, &o.trackerPort))
         return refuse(error, "--tracker-port needs a port number 1 .. 65535" + quotedOrEmpty(v));
       return true;
     }},
    {"--tracker-host", "H", Argument::Required,
     "the tracking server's host, a name or an IPv4 address\n"
     "(default 127.0.0.1)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v) || std::strncmp(v, "--", 2) == 0)
         return refuse(error, "--tracker-host needs a host name or an IPv4 address");
       o.trackerHost = v;
       return true;
     }},
    {"--tracker-wait", "S", Argument::Required,
     "wait up to S seconds, 0 .. 600, for the tracking server to\n"
     "accept the connection (default 10; 0: fail at once)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       long seconds = 0;
       if (!parseBoundedNumber(v, 0, kMaxTrackerWaitS, &seconds))
         return refuse(error, "--tracker-wait needs a number of seconds 0 .. " + std::to_string(kMaxTrackerWaitS) +
                                  quotedOrEmpty(v));
       o.trackerWaitS = static_cast<int>(seconds);
       return true;
     }},
    {"--waypoints", "FILE", Argument::Required,
     "the waypoints to visit in turn: one \"x y [colour]\" per line\n"
     "in image pixels, 2 to 32 (default the four corners of the\n"
     "rectangle " + defaultCourseText() + ")",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--waypoints needs a file name");
       o.waypointsGiven = true;
       o.waypointsFile = v;
       return true;
     }},
    {"--reach", "PX", Argument::Required, "distance at which a waypoint is reached (default " + defaultReachText() + ")",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parseReach(v, &o.reachPx))
         return refuse(error, "--reach needs a distance in pixels above 0, at most 10000" + quotedOrEmpty(v));
       o.reachGiven = true;
       return true;
     }},
    {"--image", "WxH", Argument::Required, "the camera image the waypoints lie in (default 640x480)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parseImage(v, &o.image))
         return refuse(error,
                       "--image needs the camera image's size in pixels as WxH, e.g. 640x480" + quotedOrEmpty(v));
       return true;
     }},
    {"--particle-ids", "any|robots", Argument::Required,
     "any (default): a robot may be tracked under any\n"
     "particle id 0 .. 99; robots: only ids 0 .. N-1, robot i as\n"
     "particle i",
     [](const char* v, ProgramOptions& o, std::string* error) {
       const std::string value = v != nullptr ? v : "";
       if (value != "any" && value != "robots") return refuse(error, "--particle-ids needs any or robots" + quotedOrEmpty(v));
       o.anyParticleId = value == "any";
       return true;
     }},
    {"--check", "", Argument::None,
     "check the set-up (tracking stream, waypoints, each robot's\n"
     "radio link) without turning a wheel, then exit",
     [](const char*, ProgramOptions& o, std::string*) { return o.check = true; }},
    {"--view", "[PORT]", Argument::Optional,
     "serve a live view of what the controller believes on\n"
     "http://127.0.0.1:PORT/ (default 8081; not in Windows builds)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       o.view = true;
       if (v == nullptr) return true;
       if (!parsePort(v, &o.viewPort)) return refuse(error, "--view takes a port number 1 .. 65535" + quotedOrEmpty(v));
       o.viewPortGiven = true;
       return true;
     }},
    {"--view-address", "A", Argument::Required, "serve the view on address A instead of 127.0.0.1",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--view-address needs an address");
       o.viewAddress = v;
       return true;
     }},
    {"--heading", "H", Argument::Required,
     "filter (default): each robot's pose filtered from the back\n"
     "light, the wheel commands and the odometry, predicted over\n"
     "the camera's delay; odometry: the camera heading after\n"
     "steady straight driving, odometry through turns; aligned:\n"
     "odometry, aligned to the camera on every stretch of forward\n"
     "driving; camera: the camera alone, as the original program\n"
     "(no run-away rule either)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parseHeading(v, &o.heading))
         return refuse(error, "--heading needs filter, odometry, aligned or camera" + quotedOrEmpty(v));
       // The run-away rule would overrule the camera's heading: the original cycle has none.
       o.runAwayRule = o.heading != HeadingEstimator::Camera;
       return true;
     }},
    {"--camera-delay", "MS", Argument::Required,
     "the camera's delay from capture to the controller, radio\n"
     "included, 0 .. 2000 ms (default: measured at calibration)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parseDelayMs(v, &o.cameraDelayMs))
         return refuse(error, "--camera-delay needs milliseconds 0 .. 2000" + quotedOrEmpty(v));
       return true;
     }},
    {"--no-spacing-guard", "", Argument::None, "no safety filter keeping the robots apart",
     [](const char*, ProgramOptions& o, std::string*) {
       o.spacingGuard = false;
       return true;
     }},
    {"--progress", "P", Argument::Required,
     "robot (default): each robot goes on to its next waypoint\n"
     "as soon as it reached its own; fleet: all together, when\n"
     "all arrived or after the step time",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parseProgress(v, &o.progress)) return refuse(error, "--progress needs robot or fleet" + quotedOrEmpty(v));
       return true;
     }},
    {"--log-heading", "steered|camera", Argument::Required,
     "the heading in the log's robTheta and on the screen:\n"
     "steered (default) the one the law steered by, camera the\n"
     "tracking client's camera estimate",
     [](const char* v, ProgramOptions& o, std::string* error) {
       const std::string value = v != nullptr ? v : "";
       if (value != "steered" && value != "camera")
         return refuse(error, "--log-heading needs steered or camera" + quotedOrEmpty(v));
       o.logHeading = value == "camera" ? LoggedHeading::Camera : LoggedHeading::Steered;
       return true;
     }},
    {"--cycle", "C", Argument::Required,
     "frame (default): one control cycle per tracking frame, on the\n"
     "newest; receive: one per 300-byte receive, as of old",
     [](const char* v, ProgramOptions& o, std::string* error) {
       const std::string value = v != nullptr ? v : "";
       if (value != "frame" && value != "receive") return refuse(error, "--cycle needs frame or receive" + quotedOrEmpty(v));
       o.cycle = value == "frame" ? CycleMode::Frame : CycleMode::Receive;
       return true;
     }},
    {"--mqtt", "HOST[:PORT]", Argument::Required,
     "publish the run's status, robot states and alerts on the\n"
     "MQTT broker there (default port 1883; not in Windows builds)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!parseHostAndPort(v, &o.mqttHost, &o.mqttPort))
         return refuse(error, "--mqtt needs the broker as HOST or HOST:PORT (port 1 .. 65535)" + quotedOrEmpty(v));
       return o.mqtt = true;
     }},
    {"--arena", "NAME", Argument::Required,
     "the arena's name in the topics, positioncontrol/NAME/...\n"
     "(letters, digits, - and _; default arena)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (v == nullptr || !validArenaName(v))
         return refuse(error, "--arena needs a name of 1 to 64 letters, digits, - and _" + quotedOrEmpty(v));
       o.arena = v;
       return true;
     }},
    {"--mqtt-rate", "HZ", Argument::Required, "robot states per robot and second, 1 .. 30 (default 10)",
     [](const char* v, ProgramOptions& o, std::string* error) {
       long hz = 0;
       if (!parseBoundedNumber(v, 1, 30, &hz)) return refuse(error, "--mqtt-rate needs a rate of 1 .. 30 a second" + quotedOrEmpty(v));
       o.mqttRate = static_cast<int>(hz);
       return true;
     }},
    {"--mqtt-commands", "", Argument::None,
     "take commands from the broker: stop (latched), resume,\n"
     "quit and a robot's waypoints",
     [](const char*, ProgramOptions& o, std::string*) { return o.mqttCommands = true; }},
    {"--mqtt-user", "USER", Argument::Required,
     "the broker's user; the password comes from the environment\n"
     "variable POSITIONCONTROL_MQTT_PASSWORD or --mqtt-password-file",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--mqtt-user needs a user name");
       o.mqttUser = v;
       return true;
     }},
    {"--mqtt-password-file", "FILE", Argument::Required, "the broker's password: the file's first line",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--mqtt-password-file needs a file name");
       o.mqttPasswordFile = v;
       return true;
     }},
    {"--mqtt-cafile", "FILE", Argument::Required, "TLS to the broker, its certificate checked against FILE",
     [](const char* v, ProgramOptions& o, std::string* error) {
       if (!named(v)) return refuse(error, "--mqtt-cafile needs a file name");
       o.mqttCaFile = v;
       return true;
     }},
    {"--help", "", Argument::None, "this text",
     [](const char*, ProgramOptions& o, std::string*) { return o.help = true; }},
    {"--version", "", Argument::None, "the program's version",
     [](const char*, ProgramOptions& o, std::string*) { return o.version = true; }},
};

const OptionRow* findOption(const std::string& name) {
  for (const OptionRow& row : kOptions) {
    if (name == row.name) return &row;
  }
  return nullptr;
}

// --help's lines of one option: name and argument, then the help text in a column
// of its own (pushed right by a name too long for the column).
std::string usageOf(const OptionRow& row) {
  const std::size_t kHelpColumn = 20;
  std::string text = std::string("  ") + row.name + (*row.argument != '\0' ? " " : "") + row.argument;
  text += text.size() < kHelpColumn ? std::string(kHelpColumn - text.size(), ' ') : std::string("  ");
  for (const char c : row.help) {
    text += c;
    if (c == '\n') text += std::string(kHelpColumn, ' ');
  }
  return text + "\n";
}

std::string usageText() {
  std::string text =
      "Usage: positioncontrol [options]\n"
      "Drives the robot through the waypoints in turn (the four corners of the target\n"
      "rectangle unless --waypoints says otherwise), using the tracking server as its\n"
      "position sensor and the robot's radio\n"
      "library for its commands. Keys while it runs: q stops the robot and ends,\n"
      "space identifies the robot again.\n"
      "\n"
      "Options:\n";
  for (const OptionRow& row : kOptions) text += usageOf(row);
  return text +
         "\n"
         "Exit status: 0 after q; 1 when start-up failed or the tracking server closed\n"
         "the connection, or the radio library could not start; 2 for a bad command\n"
         "line; 3 when the supervised radio link did not confirm the final stop, or a\n"
         "stop could not be sent (q while the radio library hung); 4 when the log or the\n"
         "telemetry could not be written;\n"
         "128 + N after signal N.\n";
}

}  // namespace

const char* programVersion() { return PC_VERSION; }

const char* programUsage() {
  static const std::string text = usageText();
  return text.c_str();
}

int parseProgramOptions(int argc, const char* const* argv, ProgramOptions* options,
                        std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    const OptionRow* row = findOption(arg == "-h" ? "--help" : arg);
    if (row == nullptr) {
      *error = "unknown option \"" + arg + "\" (see --help)";
      return 2;
    }
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    const char* value = nullptr;
    if (row->takes == Argument::Required) value = next;
    if (row->takes == Argument::Optional && named(next) && std::strncmp(next, "--", 2) != 0) value = next;
    if (!row->set(value, *options, error)) return 2;
    if (row->takes == Argument::Required || value != nullptr) ++i;
  }
  if (options->addressGiven) {
    if (!checkAddressesFitRobots(*options, error)) return 2;
  }
  if (!checkMqttOptions(*options, error)) return 2;
  if (!readWaypoints(options, error)) return 2;
  return 0;
}
