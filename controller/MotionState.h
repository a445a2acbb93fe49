// The controller's own record of what each robot's motion is this cycle, beside the
// settings of MotionSettings.h: written by the control cycle, the run-away rule and
// the spacing guard, read by the status screen.
#pragma once

#include "MotionSettings.h"
#include "Utility.h"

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

// Whether robot i's odometry turns with the camera (unit and sense), as the
// calibration spin found; true until a spin shows otherwise. A robot whose
// odometry disagrees steers by the camera heading alone.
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

// The heading robot i's control law steers by [deg], for the screen and the log:
// the camera heading, or the odometry-aided estimate when that is in use for it.
double controlHeading(unsigned int i);
