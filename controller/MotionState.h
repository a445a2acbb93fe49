// The controller's own record of what each robot's motion is this cycle, beside the
// settings of MotionSettings.h: written by the control cycle, the run-away rule and
// the safety filter, read by the status screen.
#pragma once

#include "MotionSettings.h"
#include "Utility.h"

enum class RobotMotion { Driving, Yielding, TurningBack };
// What robot i did in the last control cycle.
RobotMotion robotMotion(unsigned int i);
// True when the heading the control law used for robot i this cycle came from
// odometry.
bool headingFromOdometry(unsigned int i);

// A robot's part of this (RobotRecord.h).
struct MotionRecord {
  RobotMotion motion = RobotMotion::Driving;
  bool fromOdometry = false;
  bool held = false;
  unsigned int yields = 0;
  unsigned int turnBacks = 0;
  ULONGLONG stepStart = 0;  // its own step began [100-ns ticks], under Progress::Robot
  double closestPx = 1e9;   // the closest it came to its target since then
  bool leftFirstWaypoint = false;  // under Progress::Robot (FirstStep.h)
};

// Records robot i's motion for this cycle; entering Yielding or TurningBack counts
// one more of that kind and marks the robot held in this step.
void noteRobotMotion(unsigned int i, RobotMotion motion);
void noteHeadingFromOdometry(unsigned int i, bool fromOdometry);
unsigned int yieldCount(unsigned int i);
unsigned int turnBackCount(unsigned int i);

// A robot held back in the current pattern step (yielding, turned back, waiting for
// its release) does not count a missed target at the step's end.
bool heldThisStep(unsigned int i);
void markHeldThisStep(unsigned int i);
void clearHeldThisStep();
void clearHeldThisStepOf(unsigned int i);

// Under Progress::Robot each robot's step has its own start [100-ns ticks], which
// moves on whenever the robot comes closer to its target than before (closestPx;
// none yet: a far distance).
void setRobotStepStart(unsigned int i, ULONGLONG start64, double closestPx = 1e9);
void setAllRobotStepStarts(ULONGLONG start64);
ULONGLONG robotStepStart64(unsigned int i);
double robotClosestPx(unsigned int i);
// Whether robot i has left its first waypoint since the start (FirstStep.h).
bool leftFirstWaypoint(unsigned int i);
void noteLeftFirstWaypoint(unsigned int i);

// Whether robot i's odometry turns with the camera (unit and sense), as the
// calibration spin found; true until a spin shows otherwise. A robot whose
// odometry disagrees steers by the camera heading alone. Kept in its record's
// calibration facts (RobotRecord.h), which go with the robot when identification
// files it under another slot.
void setOdometryAgrees(unsigned int i, bool agrees);
bool odometryAgrees(unsigned int i);
// The spin rate the camera saw during calibration [deg/s, counter-clockwise
// positive], 0 when unknown.
void setSpinRateDegPerS(unsigned int i, double rate);
double spinRateDegPerS(unsigned int i);

// When the robots were let go at start [100-ns ticks]: with more robots than
// corners robot i waits i release spacings after it.
void setReleaseStart(ULONGLONG start64);
ULONGLONG releaseStart64();
void resetReleaseStart();

// The heading robot i's control law steers by [deg], for the screen and the log:
// the camera heading, or the odometry-aided estimate when that is in use for it.
double controlHeading(unsigned int i);
