#include "RunConfig.h"

namespace {

RunConfig& inUse() {
  static RunConfig config;
  return config;
}

}  // namespace

const RunConfig& runConfig() { return inUse(); }
void useRunConfig(const RunConfig& config) { inUse() = config; }
RunConfig& runConfigForChange() { return inUse(); }
