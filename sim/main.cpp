// arena-sim: the simulated arena that stands in for the tracking server and the
// robots. See docs/arena-sim.md.
#include <cstdio>
#include <string>

#include "ArenaLoop.h"
#include "CommandLine.h"
#include "LiveView.h"

int main(int argc, char** argv) {
  // Scripts read the start lines and the verdict while the simulator runs.
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  sim::ArenaOptions options;
  std::string error;
  switch (sim::parseCommandLine(argc, argv, &options, &error)) {
    case sim::CommandLineResult::help:
      std::fputs(sim::usageText().c_str(), stdout);
      if (!sim::LiveView::built()) std::fputs("This arena-sim was built without the live view.\n", stdout);
      return 0;
    case sim::CommandLineResult::version:
      std::printf("arena-sim %s\n", PC_VERSION);
      return 0;
    case sim::CommandLineResult::error:
      std::fprintf(stderr, "arena-sim: %s\n", error.c_str());
      return 2;
    case sim::CommandLineResult::run:
      break;
  }
  return sim::runArena(options);
}
