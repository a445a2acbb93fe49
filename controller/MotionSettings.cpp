// The motion settings and each robot's motion record.
#include "MotionSettings.h"

#include <algorithm>
#include <iterator>

#include "HeadingAlignment.h"
#include "MotionState.h"
#include "PoseEstimator.h"
#include "PositionController.h"
#include "RunConfig.h"

namespace {

const double kFarPx = 1e9;

struct RobotRecord {
  RobotMotion motion = RobotMotion::Driving;
  bool fromOdometry = false;
  bool held = false;
  bool odometryAgrees = true;
  double spinRate = 0.0;
  unsigned int yields = 0;
  unsigned int turnBacks = 0;
  ULONGLONG stepStart = 0;  // its own step began [100-ns ticks], under Progress::Robot
  double closestPx = kFarPx;  // the closest it came to its target since then
};
RobotRecord records[kMaxRobots];
ULONGLONG releaseStart = 0;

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

RobotMotion robotMotion(unsigned int i) { return valid(i) ? records[i].motion : RobotMotion::Driving; }
bool headingFromOdometry(unsigned int i) { return valid(i) && records[i].fromOdometry; }

void restoreMotionStartValues() {
  std::fill(std::begin(records), std::end(records), RobotRecord{});
  resetHeadingAlignment();
  resetPoseEstimates();
  releaseStart = 0;
}

void noteRobotMotion(unsigned int i, RobotMotion motion) {
  if (!valid(i)) return;
  RobotRecord& r = records[i];
  if (motion != r.motion) {
    if (motion == RobotMotion::Yielding) ++r.yields;
    if (motion == RobotMotion::TurningBack) ++r.turnBacks;
  }
  if (motion != RobotMotion::Driving) r.held = true;
  r.motion = motion;
}

void noteHeadingFromOdometry(unsigned int i, bool fromOdometry) {
  if (valid(i)) records[i].fromOdometry = fromOdometry;
}
unsigned int yieldCount(unsigned int i) { return valid(i) ? records[i].yields : 0; }
unsigned int turnBackCount(unsigned int i) { return valid(i) ? records[i].turnBacks : 0; }

bool heldThisStep(unsigned int i) { return valid(i) && records[i].held; }
void markHeldThisStep(unsigned int i) {
  if (valid(i)) records[i].held = true;
}
void clearHeldThisStep() {
  for (RobotRecord& r : records) r.held = r.motion != RobotMotion::Driving;
}
void clearHeldThisStepOf(unsigned int i) {
  if (valid(i)) records[i].held = records[i].motion != RobotMotion::Driving;
}

void setRobotStepStart(unsigned int i, ULONGLONG start64, double closestPx) {
  if (!valid(i)) return;
  records[i].stepStart = start64;
  records[i].closestPx = closestPx;
}
void setAllRobotStepStarts(ULONGLONG start64) {
  for (RobotRecord& r : records) {
    r.stepStart = start64;
    r.closestPx = kFarPx;
  }
}
double robotClosestPx(unsigned int i) { return valid(i) ? records[i].closestPx : kFarPx; }
ULONGLONG robotStepStart64(unsigned int i) { return valid(i) ? records[i].stepStart : 0; }

void setOdometryAgrees(unsigned int i, bool agrees) {
  if (valid(i)) records[i].odometryAgrees = agrees;
}
bool odometryAgrees(unsigned int i) { return !valid(i) || records[i].odometryAgrees; }
void setSpinRateDegPerS(unsigned int i, double rate) {
  if (valid(i)) records[i].spinRate = rate;
}
double spinRateDegPerS(unsigned int i) { return valid(i) ? records[i].spinRate : 0.0; }

void setReleaseStart(ULONGLONG start64) { releaseStart = start64; }
ULONGLONG releaseStart64() { return releaseStart; }

double controlHeading(unsigned int i) { return robotPose(i).headingDeg; }

double shownHeading(unsigned int i) {
  if (!valid(i)) return 0.0;
  return loggedHeading() == LoggedHeading::Camera ? trackingClient.estOrient[i] : controlHeading(i);
}
