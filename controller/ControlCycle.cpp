// One turn of the position controller: poll the tracking stream once and, when bytes
// arrived, measure the report rate, step through the target pattern, update the
// poses and send every robot its LED colour and wheel speeds (--cycle receive); or,
// in the main loop's own cycle, the same control part once per frame (FrameCycle.h).
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Angles.h"
#include "CourseCapacity.h"
#include "CourseLine.h"
#include "CrossingRule.h"
#include "FirstStep.h"
#include "FrameAge.h"
#include "FrameCycle.h"
#include "FrameRateWatch.h"
#include "HeadingAlignment.h"
#include "IntConversion.h"
#include "MotionSettings.h"
#include "MotionState.h"
#include "NetworkConnection.h"
#include "PatternSlots.h"
#include "PoseEstimator.h"
#include "PositionController.h"
#include "RemoteStop.h"
#include "RobotCourses.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RobotRecord.h"
#include "RobotStop.h"
#include "RunAwayRule.h"
#include "RunState.h"
#include "SpinSweep.h"
#include "SafetyFilter.h"
#include "StandstillTurn.h"
#include "TargetPoints.h"
#include "Telemetry.h"
#include "TrackingWatchdog.h"

namespace {

const int kWheelLimit = 100;                // wheel command units
const unsigned int kProximityLimit = 799;   // a reading above it means an obstacle is close
const ULONGLONG kStepSeconds = 3;           // a step after more than 3 whole seconds
// Stepping by robot, a robot this much closer to its target than before is on its way.
const double kCloserPx = 5.0;
const ULONGLONG kPatternSizeSeconds = 5;    // a size change after more than 5 whole seconds
const unsigned char kMissLimit = 4;         // more consecutive misses trigger identification
// With more robots than corners the start rows leave one after another [ms apart].
const ULONGLONG kReleaseSpacingMs = 400;
// The turn on the spot of a robot facing its next waypoint [wheel units], the
// calibration spin's.
const int kFacingTurnLimit = 20;

// A timer restarts at the cycle's own time.
void stampNow(SYSTEMTIME* time, FILETIME* timeF, ULONGLONG* time64) {
  *time = currTime;
  *timeF = currTimeF;
  *time64 = currTime64;
}

// Reports of particle 0 per second since the last measurement. The count covers the
// reports parsed before this cycle's bytes, which are counted next time.
void measureReportRate() {
  if (diffTimeSeconds(controlFreqUpdateTime64, currTime64) == 0) return;
  const double elapsedMs = static_cast<double>(diffTimeMilliseconds(controlFreqUpdateTime64, currTime64));
  const unsigned int reports = trackingClient.getPacketCount(0);
  controllerFreq = reports == 0 ? 0.0 : 1000.0 / (elapsedMs / reports);
  trackingClient.resetPacketCount(0);
  stampNow(&controlFreqUpdateTime, &controlFreqUpdateTimeF, &controlFreqUpdateTime64);
}

// A robot that gives way or is being turned back counts as arrived here: it must not
// hold up every other robot's next step.
void countArrivals() {
  targetReachedCount = 0;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    // So does a robot on a course of its own, which steps by itself.
    const unsigned char held =
        targetReached[i] == 0 && (robotMotion(i) != RobotMotion::Driving || robot_courses::hasOwn(i)) ? 1 : 0;
    targetReachedCount = static_cast<unsigned char>(targetReachedCount + targetReached[i] + held);
  }
  if (targetReachedCount == numRobotsToControl) allRobsReachDestFirstTime = 1;
}

// No step while a stop holds, nor when every robot steps through a course of its own.
bool stepDue() {
  if (remote_stop::latched() || robot_courses::allOwn()) return false;
  return diffTimeSeconds(nextStepTime64, currTime64) > kStepSeconds ||
         (targetReachedCount >= numRobotsToControl && allRobsReachDestFirstTime != 0);
}

// Counts robot i's miss of this step unless it arrived or was held; true when it
// missed too often and asks for a new identification.
bool countMissOf(unsigned int i) {
  if (targetReached[i] == 1) {
    targetNotReachedCount[i] = 0;
  } else if (heldThisStep(i) || robot_courses::hasOwn(i)) {
    // Held back by the safety filter or the run-away rule, or on a course of its own,
    // which moves it on arrival: not a miss of its own.
  } else {
    targetNotReachedCount[i] = static_cast<unsigned char>(targetNotReachedCount[i] + 1);
    if (targetNotReachedCount[i] > kMissLimit) {
      identifyRobotParticlesFlag = 1;
      return true;
    }
  }
  return false;
}

// Counts the misses of this step; the first robot over the limit asks for a new
// identification, and the robots after it keep their counts for this step.
void countMisses() {
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (countMissOf(i)) break;
  }
}

unsigned char nextPatternIndex(unsigned char k) {
  return k < numTargetPoints - 1 ? static_cast<unsigned char>(k + 1) : 0;
}

// Point k of the tables of the current pattern size; x and y unchanged for an
// unknown size.
void patternPointAt(unsigned char k, int* x, int* y) {
  if (currPatternSize == 0) {
    *x = patternXSmall[k];
    *y = patternYSmall[k];
  } else if (currPatternSize == 1) {
    *x = patternXMiddle[k];
    *y = patternYMiddle[k];
  } else if (currPatternSize == 2) {
    *x = patternXBig[k];
    *y = patternYBig[k];
  }
}

void advanceTargetOf(unsigned int i) {
  if (robot_courses::hasOwn(i)) return;
  if (targetReached[i] == 1) ++waypointsReached[i];
  patternIndex[i] = nextPatternIndex(patternIndex[i]);
  patternPointAt(patternIndex[i], &targetX[i], &targetY[i]);
  targetReached[i] = 0;
}

void advanceTargets() {
  for (unsigned int i = 0; i < numRobotsToControl; ++i) advanceTargetOf(i);
}

// The fleet's shared step: all halt and go on together. False when a robot missed
// too often and the cycle ends for its identification.
bool stepFleet(void (*halt)()) {
  countArrivals();
  if (!stepDue()) return true;
  halt();
  countMisses();
  // A robot missed too often: the flag asks the main loop to identify again
  // (runIdentification, right after this cycle), and this cycle ends here: targets
  // and the step timer stay as they were, so the next cycle with data steps at once.
  if (identifyRobotParticlesFlag == 1) return false;
  advanceTargets();
  clearHeldThisStep();
  stampNow(&nextStepTime, &nextStepTimeF, &nextStepTime64);
  return true;
}

// Stepping by robot on corners whose legs do not cross, robot i has not yet left its
// first waypoint, which all leave together (FirstStep.h).
bool leavesFirstWaypointWithAll(unsigned int i) {
  return slotsInUse().empty() && !anyCrossing() && !robot_courses::hasOwn(i) && !leftFirstWaypoint(i);
}

// Each robot on its own: one that arrived goes on at once, without halting; one that
// came no closer to its target for the step time goes on too (a miss unless it was
// held), so a robot slowed on a long leg or while giving way keeps its target. False
// as stepFleet.
bool stepEachRobot() {
  if (remote_stop::latched()) return true;
  bool goesOn[kMaxRobots];
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    goesOn[i] = false;
    if (robot_courses::hasOwn(i)) continue;
    goesOn[i] = targetReached[i] == 1 || diffTimeSeconds(robotStepStart64(i), currTime64) > kStepSeconds;
  }
  // On corners all leave their first ones together, unless the crossing rule orders
  // them where legs cross.
  bool starting[kMaxRobots];
  for (unsigned int i = 0; i < numRobotsToControl; ++i) starting[i] = leavesFirstWaypointWithAll(i);
  if (holdForFirstStep(starting, numRobotsToControl, goesOn)) {
    for (unsigned int i = 0; i < numRobotsToControl; ++i) {
      if (starting[i]) noteLeftFirstWaypoint(i);
    }
  }
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (!goesOn[i]) {
      // Waiting for the others' first arrival is no miss.
      if (starting[i] && targetReached[i] == 1 && !robot_courses::hasOwn(i)) markHeldThisStep(i);
      continue;
    }
    if (countMissOf(i)) return false;
    advanceTargetOf(i);
    clearHeldThisStepOf(i);
    setRobotStepStart(i, currTime64);
  }
  return true;
}

// On slots, by robot: each robot heads for the slot just ahead of where it is along
// the slots' course, so the robots pass through the slots one behind another; a
// robot held up in the queue keeps its place and misses nothing.
void stepAlongSlots() {
  if (remote_stop::latched()) return;
  const std::vector<Waypoint>& slots = slotsInUse();
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (robot_courses::hasOwn(i) || robotTrackingLost(i)) continue;
    const PoseEstimate& pose = robotPose(i);
    const unsigned int k = slotAheadOf(slots, pose.x, pose.y, targetDistThr);
    if (k == patternIndex[i]) continue;
    ++waypointsReached[i];
    patternIndex[i] = static_cast<unsigned char>(k);
    targetX[i] = slots[k].x;
    targetY[i] = slots[k].y;
    targetReached[i] = 0;
  }
}

// The step of this cycle by the run's progress rule. False as stepFleet.
bool stepOn(void (*halt)()) {
  if (progress() == Progress::Fleet) return stepFleet(halt);
  if (slotsInUse().empty()) return stepEachRobot();
  stepAlongSlots();
  return true;
}

// Sizes run small, middle, big, middle, small, ...; the new size applies from the
// next step on.
void advancePatternSize() {
  if (diffTimeSeconds(changePatternTime64, currTime64) <= kPatternSizeSeconds) return;
  switch (patternState) {
    case 0: currPatternSize = 1; patternState = 1; break;
    case 1: currPatternSize = 2; patternState = 2; break;
    case 2: currPatternSize = 1; patternState = 3; break;
    case 3: currPatternSize = 0; patternState = 0; break;
    default: break;
  }
  stampNow(&changePatternTime, &changePatternTimeF, &changePatternTime64);
}

// Forward speed grows with the distance; the cosine term slows a robot whose target
// is to the side or behind it, and the turn term steers toward the target.
void computeWheelSpeeds(unsigned int i) {
  desiredSpeed = truncToInt(baseSpeed + (distToTarget[i] - lowSpeedThr) * speedFactor);
  if (desiredSpeed > maxSpeed) desiredSpeed = maxSpeed;
  if (desiredSpeed < baseSpeed) desiredSpeed = baseSpeed;

  if (distToTarget[i] <= targetDistThr) {
    targetReached[i] = 1;
    lspeed[i] = 0;
    rspeed[i] = 0;
    return;
  }
  // The gain doubles from kRotInit at baseSpeed to 2 kRotInit at maxSpeed.
  kRot = static_cast<double>(desiredSpeed - baseSpeed) / static_cast<double>(maxSpeed - baseSpeed) * kRotInit +
         kRotInit;
  const double forward = desiredSpeed + baseSpeed * std::cos(rotToTarget[i] / 180 * kPi);
  const int turn = truncToInt(rotToTarget[i] * kRot);
  // Truncating then clamping to +-100 equals clamping then truncating.
  lspeed[i] = truncToInt(forward - turn, -kWheelLimit, kWheelLimit);
  rspeed[i] = truncToInt(forward + turn, -kWheelLimit, kWheelLimit);
}

bool guardInUse() { return spacingGuardEnabled() && numRobotsToControl > 1; }

// Stepping by robot, a robot that came closer to its target restarts its step time.
// Judged here, on the distance just computed: the step sees the previous cycle's,
// 0 before the first, which would hold the closest distance at 0.
void noteWayToTarget(unsigned int i) {
  if (progress() == Progress::Fleet || remote_stop::latched() || robot_courses::hasOwn(i)) return;
  if (targetReached[i] == 0 && distToTarget[i] < robotClosestPx(i) - kCloserPx) {
    setRobotStepStart(i, currTime64, distToTarget[i]);
  }
}

// Robot i's pose by the estimator in use, then the law's rotation and distance.
void estimatePose(unsigned int i, ULONGLONG pass64) {
  estimateRobotPose(i, pass64);
  getRotationToTargetOf(i);
  getDistanceToTargetOf(i);
  noteWayToTarget(i);
}

bool waitingForRelease(unsigned int i) {
  if (numRobotsToControl <= 4) return false;
  return diffTimeMilliseconds(releaseStart64(), currTime64) < kReleaseSpacingMs * i;
}

// A robot waiting at its first waypoint for the others turns on the spot toward its
// next one, by the law's turn term at its full gain, so that all leave along the
// course: turning round from a standstill on the way out, 40 px robots swung out to
// the course area's edge and stood there.
void faceNextWaypoint(unsigned int i) {
  int x = targetX[i];
  int y = targetY[i];
  patternPointAt(nextPatternIndex(patternIndex[i]), &x, &y);
  const PoseEstimate& pose = robotPose(i);
  const double rot = wrap180(imageHeadingDeg(x - trackingClient.xCenter[i], y - trackingClient.yCenter[i]) -
                             pose.headingDeg);
  const int turn = truncToInt(rot * 2.0 * kRotInit, -kFacingTurnLimit, kFacingTurnLimit);
  lspeed[i] = -turn;
  rspeed[i] = turn;
}

// The wheel speeds robot i would get on its own, with the run-away rule.
RobotMotion nominalWheelSpeeds(unsigned int i) {
  if (robotTrackingLost(i)) {
    // Its pose is stale: it waits with wheels 0, and an arrival judged from that
    // pose would count a corner never reached.
    lspeed[i] = 0;
    rspeed[i] = 0;
    resetRunAway(i);
    return RobotMotion::Driving;
  }
  if (waitingForRelease(i)) {
    lspeed[i] = 0;
    rspeed[i] = 0;
    markHeldThisStep(i);
    return RobotMotion::Driving;
  }
  if (progress() == Progress::Robot && numRobotsToControl > 1 && targetReached[i] == 1 &&
      leavesFirstWaypointWithAll(i)) {
    faceNextWaypoint(i);
    return RobotMotion::Driving;
  }
  computeWheelSpeeds(i);
  if (!runAwayRuleEnabled()) return RobotMotion::Driving;
  return runAwayExec(i, currTime64) ? RobotMotion::TurningBack : RobotMotion::Driving;
}

// What the safety filter knows of robot i's pose: where the estimator places it for
// clearance, with the centre's uncertainty never below the one assumed where the
// estimator keeps none, and more after the way round turned it on the spot. A robot
// steered by the camera alone has no heading to trust while it turns: its centre is
// anywhere within a radius of its light.
SafetyRobot safetyPoseOf(unsigned int i, const SafetyTuning& tuning) {
  SafetyRobot r;
  if (!poseEstimator().readsOdometry() || !odometryAgrees(i)) {
    r.x = trackingClient.xPos[i];
    r.y = trackingClient.yPos[i];
    r.heading = trackingClient.estOrient[i];
    r.centreSdPx = std::max(tuning.assumedCentreSdPx, 0.5 * robotDiamPixels / tuning.uncertaintySds);
    r.headingSdDeg = 90.0;
    return r;
  }
  const PoseEstimate pose = poseEstimator().clearancePose(i);
  r.x = pose.x;
  r.y = pose.y;
  r.heading = pose.headingDeg;
  r.centreSdPx = std::max(pose.centreSdPx, tuning.assumedCentreSdPx);
  const ULONGLONG turned64 = robotRecord(i).turnedOnTheSpot64;
  if (turned64 != 0 && static_cast<double>(elapsedMilliseconds(turned64, currTime64)) < tuning.turnedForS * 1000.0) {
    r.centreSdPx = std::max(r.centreSdPx, tuning.turnedCentreSdPx);
  }
  r.headingSdDeg = pose.headingSdDeg;
  return r;
}

// The robots' turn rate per wheel unit, from their calibration spins: the mean of
// those measured, 0 when none was.
double spinTurnDegPerSPerUnit() {
  double sum = 0.0;
  unsigned int measured = 0;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    const double rate = std::fabs(spinRateDegPerS(i));
    if (rate <= 0.0) continue;
    sum += rate / std::abs(kSpinLeftSpeed);
    ++measured;
  }
  return measured == 0 ? 0.0 : sum / measured;
}

void guardSpacing(RobotMotion* motion) {
  const unsigned int n = numRobotsToControl;
  const SafetyTuning tuning;
  // Built anew each cycle; only the way round another robot lasts, in the records.
  SafetyRobot guarded[kMaxRobots];
  for (unsigned int i = 0; i < n; ++i) {
    guarded[i] = safetyPoseOf(i, tuning);
    guarded[i].goesRound = robotRecord(i).safetyGoesRound;
    guarded[i].goalHeading = imageHeadingDeg(targetX[i] - guarded[i].x, targetY[i] - guarded[i].y);
    guarded[i].wantsToMove = lspeed[i] != 0 || rspeed[i] != 0;
    guarded[i].left = lspeed[i];
    guarded[i].right = rspeed[i];
  }
  const ImageSize image = runImage();
  SafetyFrame frame;
  frame.robotDiameterPx = robotDiamPixels;
  frame.pxPerSPerUnit = pixelToCm > 0.0 ? tuning.wheelCmPerSPerUnit / pixelToCm : 0.0;
  frame.delayS = cameraDelayMs() / 1000.0;
  frame.turnDegPerSPerUnit = spinTurnDegPerSPerUnit();
  frame.arenaWidthPx = image.width;
  frame.arenaHeightPx = image.height;
  const std::vector<Waypoint>& course = runWaypoints();
  frame.areaLeftPx = frame.areaRightPx = course.front().x;
  frame.areaTopPx = frame.areaBottomPx = course.front().y;
  for (const Waypoint& w : course) {
    frame.areaLeftPx = std::min(frame.areaLeftPx, static_cast<double>(w.x));
    frame.areaRightPx = std::max(frame.areaRightPx, static_cast<double>(w.x));
    frame.areaTopPx = std::min(frame.areaTopPx, static_cast<double>(w.y));
    frame.areaBottomPx = std::max(frame.areaBottomPx, static_cast<double>(w.y));
  }
  // A larger robot swings out farther round a corner.
  const double margin = std::max(tuning.areaMarginPx, robotDiamPixels);
  frame.areaLeftPx -= margin;
  frame.areaTopPx -= margin;
  frame.areaRightPx += margin;
  frame.areaBottomPx += margin;
  // On slots the robots follow one another round the slots' course.
  const std::vector<Waypoint>& slots = slotsInUse();
  if (!slots.empty()) {
    frame.courseLengthPx = courseLengthPx(slots);
    for (unsigned int i = 0; i < n; ++i) {
      const CoursePosition at = positionOnCourse(slots, guarded[i].x, guarded[i].y);
      if (at.offPx <= robotDiamPixels) guarded[i].alongPx = at.alongPx;
    }
  }
  applyCrossingRule(guarded, n, frame);
  applySafetyFilter(guarded, n, frame, tuning);
  for (unsigned int i = 0; i < n; ++i) {
    // Only the way round's turns: the standstill's small ones would widen the
    // distance of robots stood close together, and they would stand for good.
    if (guarded[i].goesRound >= 0 &&
        std::abs(guarded[i].left + guarded[i].right) < std::abs(guarded[i].right - guarded[i].left)) {
      robotRecord(i).turnedOnTheSpot64 = currTime64;
    }
    turnFromStandstill(&guarded[i], lspeed[i], rspeed[i]);
    robotRecord(i).safetyGoesRound = guarded[i].goesRound;
    if (guarded[i].left == lspeed[i] && guarded[i].right == rspeed[i] && !guarded[i].yielding) continue;
    lspeed[i] = guarded[i].left;
    rspeed[i] = guarded[i].right;
    if (guarded[i].yielding) motion[i] = RobotMotion::Yielding;
  }
}

void sendWheels(unsigned int i) {
  const int address = robotAddress[i];
  // The library takes the low 8 bits; the clamp keeps the speeds in range.
  setLeftSpeed(address, static_cast<signed char>(lspeed[i]));
  setRightSpeed(address, static_cast<signed char>(rspeed[i]));
}

void readOdometry(unsigned int i) {
  robThetaPrev[i] = robTheta[i];
  robTheta[i] = getOdomTheta(robotAddress[i]);
}

// Only the front sensors (0, 1 and 7) decide. A turn on the spot that the safety
// filter or the run-away rule commands moves no centre, and the robot's own
// avoidance would slow it to a standstill beside the other robot: it stays off then.
bool wantsObstacleAvoidance(unsigned int i, RobotMotion motion) {
  const bool turnOnTheSpot = motion != RobotMotion::Driving && lspeed[i] == -rspeed[i];
  return !turnOnTheSpot && (proxValue[i][0] > kProximityLimit || proxValue[i][1] > kProximityLimit ||
                            proxValue[i][7] > kProximityLimit);
}

void commandRobot(unsigned int i, RobotMotion motion) {
  const int address = robotAddress[i];
  handleRGBLed(static_cast<int>(i));
  sendWheels(i);
  getAllProximity(address, proxValue[i]);
  batteryLevel[i] = static_cast<unsigned int>(getBatteryPercent(address));
  readOdometry(i);
  if (wantsObstacleAvoidance(i, motion)) {
    enableObstacleAvoidance(address);
  } else {
    disableObstacleAvoidance(address);
  }
}

SentState& sentTo(unsigned int i) { return robotRecord(i).sent; }

bool due(bool readAny, ULONGLONG last64, ULONGLONG periodMs) {
  return !readAny || elapsedMilliseconds(last64, currTime64) >= periodMs;
}

void sendChangedLevel(int* sentLevel, int level, void (*send)(int, unsigned char), int address) {
  if (*sentLevel == level) return;
  send(address, static_cast<unsigned char>(level));
  *sentLevel = level;
}

// The LEDs and read-backs of the frame cycle, after every robot has its wheels.
void updateLedsAndReadBack(unsigned int i, RobotMotion motion) {
  SentState& s = sentTo(i);
  const int address = robotAddress[i];
  fadeRGBLed(static_cast<int>(i));
  sendChangedLevel(&s.red, redLed[i], setRed, address);
  sendChangedLevel(&s.green, greenLed[i], setGreen, address);
  sendChangedLevel(&s.blue, blueLed[i], setBlue, address);
  if (due(s.readAny, s.proximity64, kProximityPeriodMs)) {
    getAllProximity(address, proxValue[i]);
    s.proximity64 = currTime64;
  }
  if (due(s.readAny, s.battery64, kBatteryPeriodMs)) {
    batteryLevel[i] = static_cast<unsigned int>(getBatteryPercent(address));
    s.battery64 = currTime64;
  }
  s.readAny = true;
  // The odometry-aided headings take the odometry's turn every cycle.
  if (poseEstimator().readsOdometry()) readOdometry(i);
  const int avoidance = wantsObstacleAvoidance(i, motion) ? 1 : 0;
  if (avoidance != s.avoidance) {
    if (avoidance == 1) {
      enableObstacleAvoidance(address);
    } else {
      disableObstacleAvoidance(address);
    }
    s.avoidance = avoidance;
  }
}

// The step's stops. A library that reports delivery confirms them by itself, which
// the radio check looks up; any other is waited for, robot by robot, as the only
// way to know.
void stopWheelsForStep() {
  if (radioSupervision() != RadioSupervision::Reports) {
    stopAllRobotWheels();
    return;
  }
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    setLeftSpeed(robotAddress[i], 0);
    setRightSpeed(robotAddress[i], 0);
  }
}

}  // namespace

void positionControlExec() {
  recv_size = ReceiveTCP(server_reply);
  if (recv_size == 0) {
    // The server closed the connection: no more positions will come, so the robot
    // must not keep driving on its last command. main stops it and ends the program.
    run_state::noteTrackingConnectionClosed();
    return;
  }
  if (recv_size < 0) return;  // nothing to read this time

  updateTime(&currTime, &currTimeF, &currTime64);
  measureReportRate();
  const unsigned int framesBefore = trackingClient.frameSerial;
  trackingClient.processData(server_reply, recv_size);
  noteTrackingReports(currTime64);
  noteFramesArrived(currTime64, trackingClient.frameSerial - framesBefore, trackingClient.mFrameNumber);

  robot_courses::applyOwnCourses();
  if (!stepOn(stopAllRobotWheels)) {
    telemetry::writeCycle(currTime64, currTime);  // the reports that ended this step
    return;
  }
  advancePatternSize();

  for (unsigned int i = 0; i < numRobotsToControl; ++i) estimatePose(i, currTime64);
  // Every robot's wheel speeds first, so the safety filter sees all of them, then each
  // robot's commands and read-back in the order the radio expects.
  RobotMotion motion[kMaxRobots];
  for (unsigned int i = 0; i < numRobotsToControl; ++i) motion[i] = nominalWheelSpeeds(i);
  if (guardInUse()) guardSpacing(motion);
  remote_stop::holdWheels();
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (motion[i] == RobotMotion::Yielding || headingFromSpinCentre(i)) poseEstimator().noteHeldBack(i);
    noteRobotMotion(i, motion[i]);
    commandRobot(i, motion[i]);
  }

  if (printToFileFlag == 1) printDebugToFile();
  telemetry::writeCycle(currTime64, currTime);
  std::memset(server_reply, 0, kTcpReceiveSize);
}

void forgetSentRadioState() {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) sentTo(i) = SentState{};
}

void controlFrameExec(const PassTime& pass) {
  currTime = pass.utc;
  currTimeF = pass.file;
  currTime64 = pass.ticks;
  measureReportRate();

  // As in positionControlExec: after a robot's fifth miss the main loop identifies
  // again next.
  robot_courses::applyOwnCourses();
  if (!stepOn(stopWheelsForStep)) {
    telemetry::writeCycle(currTime64, currTime);
    return;
  }
  advancePatternSize();

  for (unsigned int i = 0; i < numRobotsToControl; ++i) estimatePose(i, currTime64);
  RobotMotion motion[kMaxRobots];
  for (unsigned int i = 0; i < numRobotsToControl; ++i) motion[i] = nominalWheelSpeeds(i);
  if (guardInUse()) guardSpacing(motion);
  remote_stop::holdWheels();
  // Every robot's wheels first: the wheel commands are what the frame is for. Once
  // the frame is too old to steer by, this robot and the rest are stopped instead.
  bool tooOld = false;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    if (motion[i] == RobotMotion::Yielding || headingFromSpinCentre(i)) poseEstimator().noteHeldBack(i);
    noteRobotMotion(i, motion[i]);
    if (!tooOld) tooOld = newestFrameTooOld(currTime64);
    if (tooOld) {
      lspeed[i] = 0;
      rspeed[i] = 0;
      // A stop already sent needs no repeat.
      if (sentTo(i).wheelsStopped) continue;
    }
    sendWheels(i);
    sentTo(i).wheelsStopped = lspeed[i] == 0 && rspeed[i] == 0;
  }
  for (unsigned int i = 0; i < numRobotsToControl; ++i) updateLedsAndReadBack(i, motion[i]);
  noteControlCalls(currTime64, tooOld);

  if (printToFileFlag == 1) printDebugToFile();
  // A row's time is when its commands went out.
  telemetry::writeCycle(commandTime64(currTime64), currTime);
}
