/*
 * Turns the command line into a ProgramOptions, or stops at the first fault with status 2 and a
 * one-line reason. parseProgramOptions walks argv once, handing the word after an option to a
 * small parser where the value has a format to check. Checks that compare one option with another
 * (addresses against the robot count, waypoints against the image) wait until the walk is over, so
 * options may come in whatever order. The waypoint file is read at that point too, so main learns
 * of a bad one before it opens the radio link.
 */
#include "ProgramOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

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

// "WxH", each 1 .. 100000 pixels.
// --heading's names of the estimators.
bool parseHeading(const char* text, HeadingEstimator* estimator) {
  // Names must match exactly, case included. A new estimator needs a row here and its name in the
  // error text and in programUsage.
  const struct {
    const char* name;
    HeadingEstimator estimator;
  } names[] = {{"odometry", HeadingEstimator::CameraWithOdometry},
               {"aligned", HeadingEstimator::AlignedOdometry},
               {"camera", HeadingEstimator::Camera}};
  for (const auto& n : names) {
    // A missing argument matches no row and ends in false; strcmp must not be given null.
    if (text != nullptr && std::strcmp(text, n.name) == 0) {
      *estimator = n.estimator;
      return true;
    }
  }
  return false;
}

// Splits at the first 'x': "640x480" gives "640" and "480". In "640x480x2" the second part is
// "480x2", which parseBoundedNumber refuses for its tail.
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

}  // namespace

const char* programVersion() { return PC_VERSION; }

// The limits and defaults in this text are plain characters: they do not follow kMaxRobots, the
// bounds in the parsers or the initial values in ProgramOptions, so a change to one of those needs
// the same change here.
const char* programUsage() {
  return "Usage: positioncontrol [options]\n"
         "Drives the robot through the waypoints in turn (the four corners of the target\n"
         "rectangle unless --waypoints says otherwise), using the tracking server as its\n"
         "position sensor and the robot's radio\n"
         "library for its commands. Keys while it runs: q stops the robot and ends,\n"
         "space identifies the robot again.\n"
         "\n"
         "Options:\n"
         "  --robots N        the number of robots to drive, 1 .. 100 (default 1); all\n"
         "                    must be in the camera's view\n"
         "  --address A[,B..] the robots' radio addresses (positive numbers), one per\n"
         "                    robot, separated by commas; without it the program asks\n"
         "                    for each\n"
         "  --log [FILE]      write the control loop's CSV log (default logFile.csv)\n"
         "  --telemetry FILE  write what the controller believed and did, per robot and\n"
         "                    report, as CSV (joins arena-sim's trace on frame, address)\n"
         "  --radio-library PATH  load this radio library (the robot maker's) at start\n"
         "                    instead of the one built in\n"
         "  --radio-supervision auto|on|off  auto (default): the link's confirmations\n"
         "                    are trusted only from a library that says it reports\n"
         "                    delivery; on: also trust waitForUpdate's result of one\n"
         "                    that does not; off: never (commands sent unconfirmed)\n"
         "  --tracker-port N  the tracking server's TCP port (default 3000)\n"
         "  --tracker-host H  the tracking server's host, a name or an IPv4 address\n"
         "                    (default 127.0.0.1)\n"
         "  --waypoints FILE  the waypoints to visit in turn: one \"x y [colour]\" per line\n"
         "                    in image pixels, 2 to 32 (default the four corners of the\n"
         "                    rectangle 225,175 425,175 425,325 225,325)\n"
         "  --reach PX        distance at which a waypoint is reached (default 55)\n"
         "  --image WxH       the camera image the waypoints lie in (default 640x480)\n"
         "  --particle-ids any|robots  any (default): a robot may be tracked under any\n"
         "                    particle id 0 .. 99; robots: only ids 0 .. N-1, robot i as\n"
         "                    particle i\n"
         "  --check           check the set-up (tracking stream, waypoints, each robot's\n"
         "                    radio link) without turning a wheel, then exit\n"
         "  --view [PORT]     serve a live view of what the controller believes on\n"
         "                    http://127.0.0.1:PORT/ (default 8081; not in Windows builds)\n"
         "  --view-address A  serve the view on address A instead of 127.0.0.1\n"
         "  --heading H       odometry (default): the camera heading after steady straight\n"
         "                    driving, odometry through turns; aligned: odometry, aligned\n"
         "                    to the camera on every stretch of forward driving; camera:\n"
         "                    the camera alone\n"
         "  --no-spacing-guard  no guard keeping the robots apart\n"
         "  --help            this text\n"
         "  --version         the program's version\n"
         "\n"
         "Exit status: 0 after q; 1 when start-up failed or the tracking server closed\n"
         "the connection, or the radio library could not start; 2 for a bad command\n"
         "line; 3 when the supervised radio link did not confirm the final stop; 4 when\n"
         "the log or the telemetry could not be written;\n"
         "128 + N after signal N.\n";
}

int parseProgramOptions(int argc, const char* const* argv, ProgramOptions* options,
                        std::string* error) {
  for (int i = 1; i < argc; ++i) {
    // A null entry in argv is treated as an empty word and ends up as an unknown option.
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    // next is null after the last word; the parsers refuse null and the branches that read it
    // directly test for it. A branch that uses next must also step i past it, or the value would
    // be taken for an option on the following pass.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h") {
      // Parsing goes on after --help and --version, so a bad option later on the line still
      // returns 2 and main prints the error instead of the text.
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--robots") {
      long robots = 0;
      // kMaxRobots is also the size of main's address arrays, so a larger count must not get
      // through.
      if (!parseBoundedNumber(next, 1, kMaxRobots, &robots)) {
        *error = "--robots needs a robot count 1 .. " + std::to_string(kMaxRobots) + quotedOrEmpty(next);
        return 2;
      }
      options->robots = static_cast<unsigned int>(robots);
      ++i;
    } else if (arg == "--address") {
      if (next == nullptr) {
        *error = "--address needs a robot address";
        return 2;
      }
      // A repeated --address replaces the earlier list instead of adding to it.
      options->addresses.clear();
      if (!parseAddressList(next, &options->addresses, error)) return 2;
      options->addressGiven = true;
      ++i;
    } else if (arg == "--log") {
      // Set even when no name follows; logFile then keeps its default.
      options->log = true;
      // The file name is optional: a following word that is not an option names it.
      if (next != nullptr && std::strncmp(next, "--", 2) != 0 && *next != '\0') {
        options->logFile = next;
        ++i;
      }
    } else if (arg == "--telemetry") {
      if (next == nullptr || *next == '\0') {
        *error = "--telemetry needs a file name";
        return 2;
      }
      options->telemetryFile = next;
      ++i;
    } else if (arg == "--view") {
      options->view = true;
      // The port is optional: a following word that is not an option names it.
      if (next != nullptr && std::strncmp(next, "--", 2) != 0) {
        if (!parsePort(next, &options->viewPort)) {
          *error = "--view takes a port number 1 .. 65535" + quotedOrEmpty(next);
          return 2;
        }
        // Kept apart from the port itself because main treats them differently: a default port
        // already in use is a warning, a port asked for and in use ends the start-up.
        options->viewPortGiven = true;
        ++i;
      }
    } else if (arg == "--view-address") {
      if (next == nullptr || *next == '\0') {
        *error = "--view-address needs an address";
        return 2;
      }
      options->viewAddress = next;
      ++i;
    } else if (arg == "--heading") {
      if (!parseHeading(next, &options->heading)) {
        *error = "--heading needs odometry, aligned or camera" + quotedOrEmpty(next);
        return 2;
      }
      ++i;
    } else if (arg == "--no-spacing-guard") {
      options->spacingGuard = false;
    } else if (arg == "--tracker-port") {
      if (!parsePort(next, &options->trackerPort)) {
        *error = "--tracker-port needs a port number 1 .. 65535" + quotedOrEmpty(next);
        return 2;
      }
      ++i;
    } else if (arg == "--radio-library") {
      if (next == nullptr || *next == '\0') {
        *error = "--radio-library needs the path of a radio library";
        return 2;
      }
      options->radioLibrary = next;
      ++i;
    } else if (arg == "--radio-supervision") {
      // Null becomes an empty string so that it can be compared; it matches none of the choices,
      // and the error then quotes no word.
      const std::string value = next != nullptr ? next : "";
      if (value == "auto") {
        options->radioSupervision = RadioSupervisionChoice::Auto;
      } else if (value == "on") {
        options->radioSupervision = RadioSupervisionChoice::On;
      } else if (value == "off") {
        options->radioSupervision = RadioSupervisionChoice::Off;
      } else {
        *error = "--radio-supervision needs auto, on or off" + quotedOrEmpty(next);
        return 2;
      }
      ++i;
    } else if (arg == "--tracker-host") {
      // A following option is not taken as the host: "--tracker-host --check" is reported as a
      // missing host.
      if (next == nullptr || *next == '\0' || std::strncmp(next, "--", 2) == 0) {
        *error = "--tracker-host needs a host name or an IPv4 address";
        return 2;
      }
      options->trackerHost = next;
      ++i;
    } else if (arg == "--waypoints") {
      if (next == nullptr || *next == '\0') {
        *error = "--waypoints needs a file name";
        return 2;
      }
      // Only the name is kept for now. With several --waypoints the last one counts and the
      // earlier files are not opened.
      options->waypointsGiven = true;
      options->waypointsFile = next;
      ++i;
    } else if (arg == "--reach") {
      if (!parseReach(next, &options->reachPx)) {
        *error = "--reach needs a distance in pixels above 0, at most 10000" + quotedOrEmpty(next);
        return 2;
      }
      // main passes the reach on only when this is set; otherwise reachPx holds 0.0, which is no
      // usable distance.
      options->reachGiven = true;
      ++i;
    } else if (arg == "--image") {
      if (!parseImage(next, &options->image)) {
        *error = "--image needs the camera image's size in pixels as WxH, e.g. 640x480" + quotedOrEmpty(next);
        return 2;
      }
      ++i;
    } else if (arg == "--check") {
      options->check = true;
    } else if (arg == "--particle-ids") {
      const std::string value = next != nullptr ? next : "";
      if (value != "any" && value != "robots") {
        *error = "--particle-ids needs any or robots" + quotedOrEmpty(next);
        return 2;
      }
      options->anyParticleId = value == "any";
      ++i;
    } else {
      *error = "unknown option \"" + arg + "\" (see --help)";
      return 2;
    }
  }
  // Must follow the loop: in "--address 4,9 --robots 2" the count is still 1 when the addresses
  // are parsed.
  if (options->addressGiven) {
    if (!checkAddressesFitRobots(*options, error)) return 2;
  }
  if (!readWaypoints(options, error)) return 2;
  return 0;
}
