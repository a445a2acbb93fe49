// Each robot's motion record and calibration facts, kept in its RobotRecord.
#include "MotionState.h"

#include "PoseEstimator.h"
#include "PositionController.h"
#include "RobotRecord.h"

namespace {

const unsigned int kRecords = static_cast<unsigned int>(kMaxRobots);
ULONGLONG releaseStart = 0;

bool valid(unsigned int i) { return i < kRecords; }

}  // namespace

RobotMotion robotMotion(unsigned int i) { return valid(i) ? robotRecord(i).motion.motion : RobotMotion::Driving; }
bool headingFromOdometry(unsigned int i) { return valid(i) && robotRecord(i).motion.fromOdometry; }

void noteRobotMotion(unsigned int i, RobotMotion motion) {
  if (!valid(i)) return;
  MotionRecord& r = robotRecord(i).motion;
  if (motion != r.motion) {
    if (motion == RobotMotion::Yielding) ++r.yields;
    if (motion == RobotMotion::TurningBack) ++r.turnBacks;
  }
  if (motion != RobotMotion::Driving) r.held = true;
  r.motion = motion;
}

void noteHeadingFromOdometry(unsigned int i, bool fromOdometry) {
  if (valid(i)) robotRecord(i).motion.fromOdometry = fromOdometry;
}
unsigned int yieldCount(unsigned int i) { return valid(i) ? robotRecord(i).motion.yields : 0; }
unsigned int turnBackCount(unsigned int i) { return valid(i) ? robotRecord(i).motion.turnBacks : 0; }

bool heldThisStep(unsigned int i) { return valid(i) && robotRecord(i).motion.held; }
void markHeldThisStep(unsigned int i) {
  if (valid(i)) robotRecord(i).motion.held = true;
}
void clearHeldThisStep() {
  for (unsigned int i = 0; i < kRecords; ++i) clearHeldThisStepOf(i);
}
void clearHeldThisStepOf(unsigned int i) {
  if (valid(i)) robotRecord(i).motion.held = robotRecord(i).motion.motion != RobotMotion::Driving;
}

void setRobotStepStart(unsigned int i, ULONGLONG start64, double closestPx) {
  if (!valid(i)) return;
  robotRecord(i).motion.stepStart = start64;
  robotRecord(i).motion.closestPx = closestPx;
}
void setAllRobotStepStarts(ULONGLONG start64) {
  for (unsigned int i = 0; i < kRecords; ++i) setRobotStepStart(i, start64);
}
double robotClosestPx(unsigned int i) { return valid(i) ? robotRecord(i).motion.closestPx : MotionRecord{}.closestPx; }
ULONGLONG robotStepStart64(unsigned int i) { return valid(i) ? robotRecord(i).motion.stepStart : 0; }
bool leftFirstWaypoint(unsigned int i) { return !valid(i) || robotRecord(i).motion.leftFirstWaypoint; }
void noteLeftFirstWaypoint(unsigned int i) {
  if (valid(i)) robotRecord(i).motion.leftFirstWaypoint = true;
}

void setOdometryAgrees(unsigned int i, bool agrees) {
  if (valid(i)) robotRecord(i).calibration.odometryAgrees = agrees;
}
bool odometryAgrees(unsigned int i) { return !valid(i) || robotRecord(i).calibration.odometryAgrees; }
void setSpinRateDegPerS(unsigned int i, double rate) {
  if (valid(i)) robotRecord(i).calibration.spinRateDegPerS = rate;
}
double spinRateDegPerS(unsigned int i) { return valid(i) ? robotRecord(i).calibration.spinRateDegPerS : 0.0; }

void setReleaseStart(ULONGLONG start64) { releaseStart = start64; }
void resetReleaseStart() { releaseStart = 0; }
ULONGLONG releaseStart64() { return releaseStart; }

double controlHeading(unsigned int i) { return robotPose(i).headingDeg; }

