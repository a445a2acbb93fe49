#include "RunAwayRule.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "Angles.h"
#include "MotionSettings.h"
#include "MotionState.h"
#include "PoseEstimator.h"
#include "PositionController.h"
#include "RobotRecord.h"

namespace {

const int kTurnSpeed = 20;            // wheel units of the turn on the spot
const double kTurnDoneDeg = 5.0;      // a turn this close to its goal is done
const ULONGLONG kTurnLimitMs = 3000;  // a turn never takes longer
const ULONGLONG kLegMs = 700;         // straight leg: about 15 px at the base speed
const double kDefaultSpinRateDegPerS = 280.0;  // when calibration measured none

using Phase = RunAwayPhase;
using Bucket = RunAwayBucket;
using Record = RunAwayState;
const unsigned int kBuckets = kRunAwayBuckets;

Record& recordOf(unsigned int i) { return robotRecord(i).runAway; }

void clearWindow(Record& r) {
  for (Bucket& b : r.buckets) b = Bucket{};
}

// Records this cycle's distance; true when it has grown by the limit within the
// window, with the light's position at the least distance in *x, *y.
bool grewTooMuch(Record& r, unsigned int i, ULONGLONG now64, double* x, double* y) {
  const ULONGLONG key = now64 / millisecondsToTicks(kRunAwayBucketMs) + 1;
  Bucket& b = r.buckets[key % kBuckets];
  const double dist = distToTarget[i];
  if (b.key != key || dist < b.minDist) {
    if (b.key != key) b.key = key;
    b.minDist = dist;
    b.x = trackingClient.xPos[i];
    b.y = trackingClient.yPos[i];
  }
  const Bucket* least = nullptr;
  for (const Bucket& c : r.buckets) {
    if (c.key == 0 || c.key + kBuckets <= key) continue;
    if (least == nullptr || c.minDist < least->minDist) least = &c;
  }
  if (least == nullptr || dist - least->minDist < kRunAwayGrowthPx) return false;
  *x = least->x;
  *y = least->y;
  return true;
}

void startTurn(Record& r, unsigned int i, ULONGLONG now64, double fromX, double fromY) {
  const double lightX = trackingClient.xPos[i];
  const double lightY = trackingClient.yPos[i];
  r.measuredDeg = imageHeadingDeg(lightX - fromX, lightY - fromY);
  const double radius = robotDiamPixels / 2.0;
  const double cx = lightX + std::cos(r.measuredDeg / 180 * kPi) * radius;
  const double cy = lightY - std::sin(r.measuredDeg / 180 * kPi) * radius;
  r.goalDeg = wrap180(imageHeadingDeg(targetX[i] - cx, targetY[i] - cy) - r.measuredDeg);
  r.byOdometry = poseEstimator().readsOdometry() && odometryAgrees(i);
  r.lastOdom = robTheta[i];
  r.turnedDeg = 0.0;
  r.phase = Phase::Turning;
  r.phaseStart64 = now64;
}

bool turnDone(Record& r, unsigned int i, ULONGLONG now64) {
  const ULONGLONG elapsedMs = ticksToMilliseconds(now64 - r.phaseStart64);
  if (elapsedMs >= kTurnLimitMs) return true;
  if (r.byOdometry) {
    r.turnedDeg += wrap180(static_cast<double>(robTheta[i] - r.lastOdom));
    r.lastOdom = robTheta[i];
    return std::fabs(r.turnedDeg) >= std::fabs(r.goalDeg) - kTurnDoneDeg;
  }
  double rate = std::fabs(spinRateDegPerS(i));
  if (rate < 1.0) rate = kDefaultSpinRateDegPerS;
  return static_cast<double>(elapsedMs) >= std::fabs(r.goalDeg) / rate * 1000.0;
}

}  // namespace

void resetRunAway(unsigned int i) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return;
  recordOf(i) = Record{};
  recordOf(i).targetX = targetX[i];
  recordOf(i).targetY = targetY[i];
}

void resetRunAwayRule() {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) recordOf(i) = Record{};
}

bool runAwayExec(unsigned int i, ULONGLONG now64) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return false;
  Record& r = recordOf(i);
  if (r.targetX != targetX[i] || r.targetY != targetY[i]) {
    // A new target: whatever was being corrected was about the old one.
    resetRunAway(i);
    return false;
  }
  if (r.phase == Phase::Watching) {
    if (lspeed[i] + rspeed[i] <= 0) {
      clearWindow(r);
      return false;
    }
    double fromX = 0.0;
    double fromY = 0.0;
    if (!grewTooMuch(r, i, now64, &fromX, &fromY)) return false;
    startTurn(r, i, now64, fromX, fromY);
  }
  if (r.phase == Phase::Turning) {
    if (turnDone(r, i, now64)) {
      if (r.byOdometry) {
        // The heading the light showed, turned on by what the odometry counted.
        poseEstimator().restartHeading(i, wrap360(r.measuredDeg + r.turnedDeg));
        resetRunAway(i);
        return false;
      }
      r.phase = Phase::Leg;
      r.phaseStart64 = now64;
    } else {
      const int turn = r.goalDeg >= 0.0 ? kTurnSpeed : -kTurnSpeed;
      lspeed[i] = -turn;
      rspeed[i] = turn;
      return true;
    }
  }
  if (ticksToMilliseconds(now64 - r.phaseStart64) >= kLegMs) {
    resetRunAway(i);
    return false;
  }
  lspeed[i] = baseSpeed;
  rspeed[i] = baseSpeed;
  return true;
}
