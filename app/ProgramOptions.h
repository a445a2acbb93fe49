// The program's command line. With no arguments the program runs its dialogue as
// always (the address is asked for, the tracking server is 127.0.0.1:3000, no log).
#pragma once

#include <string>
#include <vector>

#include "RunConfig.h"

// The run's configuration as the command line gives it, and the two requests that
// end the program at once.
struct ProgramOptions : RunConfig {
  bool help = false;     // --help, -h
  bool version = false;  // --version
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
