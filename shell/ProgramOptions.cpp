/*
 * Turns the command line into a ProgramOptions and supplies the version and help texts.
 * parseProgramOptions takes the words from left to right, each option together with its value, and
 * stops at the first bad one with a message in error and status 2. Options read before the bad
 * word stay set, so the result is complete only when 0 is returned.
 */
#include "ProgramOptions.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "RobotAddressInput.h"

namespace {

// A TCP port: a decimal number 1 .. 65535, nothing else.
bool parsePort(const char* text, int* port) {
  // strtol would skip leading blanks and accept a sign, so the first character must be a digit. A
  // missing or empty value is turned away here too.
  if (text == nullptr || *text < '0' || *text > '9') return false;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // "3000x" fails because end stops at the x, and "70000" fails the range. port is written only
  // after these checks, so a rejected value leaves it unchanged.
  if (errno != 0 || *end != '\0' || value < 1 || value > 65535) return false;
  *port = static_cast<int>(value);
  return true;
}

}  // namespace

const char* programVersion() { return PC_VERSION; }

const char* programUsage() {
  return "Usage: positioncontrol [options]\n"
         "Drives the robot through the four corners of the target rectangle, using the\n"
         "tracking server on 127.0.0.1 as its position sensor and the robot's radio\n"
         "library for its commands. Keys while it runs: q stops the robot and ends,\n"
         "space identifies the robot again.\n"
         "\n"
         "Options:\n"
         "  --address N       the robot's radio address (a positive number); without it\n"
         "                    the program asks for it\n"
         "  --log [FILE]      write the control loop's CSV log (default logFile.csv)\n"
         "  --tracker-port N  the tracking server's TCP port on 127.0.0.1 (default 3000)\n"
         "  --help            this text\n"
         "  --version         the program's version\n"
         "\n"
         "Exit status: 0 after q; 1 when start-up failed or the tracking server closed\n"
         "the connection; 2 for a bad command line; 3 when the radio link did not\n"
         "confirm the final stop; 128 + N after signal N.\n";
}

int parseProgramOptions(int argc, const char* const* argv, ProgramOptions* options,
                        std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i] != nullptr ? argv[i] : "";
    // Null after the last word, which is how an option finds that its value is missing.
    const char* next = i + 1 < argc ? argv[i + 1] : nullptr;
    if (arg == "--help" || arg == "-h") {
      // Only sets a flag: parsing goes on, so a bad word later in the line still returns 2.
      options->help = true;
    } else if (arg == "--version") {
      options->version = true;
    } else if (arg == "--address") {
      if (next == nullptr) {
        *error = "--address needs a robot address";
        return 2;
      }
      int address = 0;
      const AddressParse parsed = parseRobotAddress(next, &address);
      if (parsed != AddressParse::Ok) {
        *error = std::string("--address ") + next + ": " + addressParseMessage(parsed);
        return 2;
      }
      options->addressGiven = true;
      options->address = address;
      // Steps over the value, which would otherwise be read as an unknown option.
      ++i;
    } else if (arg == "--log") {
      // "--log run.csv" takes both words; in "--log --version" logFile is left alone and --version
      // is parsed next as an option of its own.
      options->log = true;
      // The file name is optional: a following word that is not an option names it.
      if (next != nullptr && std::strncmp(next, "--", 2) != 0 && *next != '\0') {
        options->logFile = next;
        ++i;
      }
    } else if (arg == "--tracker-port") {
      // parsePort refuses null, so a missing value and a malformed one share this branch; only the
      // second is quoted in the message.
      if (!parsePort(next, &options->trackerPort)) {
        *error = std::string("--tracker-port needs a port number 1 .. 65535") +
                 (next != nullptr ? std::string(", not \"") + next + "\"" : std::string());
        return 2;
      }
      ++i;
    } else {
      *error = "unknown option \"" + arg + "\" (see --help)";
      return 2;
    }
  }
  return 0;
}
