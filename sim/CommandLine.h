// arena-sim's command line: options override the defaults of ArenaOptions.
#pragma once

#include <string>

#include "ArenaConfig.h"

namespace sim {

enum class CommandLineResult { run, help, version, error };

// Parses argv[1..argc-1]. On error *error names the option and what is wrong.
CommandLineResult parseCommandLine(int argc, const char* const* argv, ArenaOptions* options,
                                   std::string* error);
std::string usageText();

}  // namespace sim
