// The motion settings, read from the run configuration.
#include "MotionSettings.h"

#include "MotionState.h"
#include "PositionController.h"
#include "RunConfig.h"

namespace {

// Guards each access by index: with a bad index the setters do nothing and the getters return a
// fixed default.
bool valid(unsigned int i) { return i < static_cast<unsigned int>(kMaxRobots); }

}  // namespace

void setHeadingEstimator(HeadingEstimator e) { runConfigForChange().heading = e; }
HeadingEstimator headingEstimator() { return runConfig().heading; }
void setLoggedHeading(LoggedHeading which) { runConfigForChange().logHeading = which; }
LoggedHeading loggedHeading() { return runConfig().logHeading; }
void setSpacingGuard(bool on) { runConfigForChange().spacingGuard = on; }
bool spacingGuardEnabled() { return runConfig().spacingGuard; }
void setRunAwayRule(bool on) { runConfigForChange().runAwayRule = on; }
bool runAwayRuleEnabled() { return runConfig().runAwayRule; }
void setProgress(Progress p) { runConfigForChange().progress = p; }
Progress progress() { return runConfig().progress; }

double shownHeading(unsigned int i) {
  if (!valid(i)) return 0.0;
  return loggedHeading() == LoggedHeading::Camera ? trackingClient.estOrient[i] : controlHeading(i);
}
