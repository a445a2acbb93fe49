// No run-away, whatever the heading estimate. A robot that is seen, drives forward
// and whose distance to an unchanged target has grown by kRunAwayGrowthPx or more
// within kRunAwayWindowMs is lost in heading: its true heading is the direction its
// back light moved meanwhile, so it turns on the spot toward the target by that
// heading (by odometry when its odometry agrees with the camera, else for the time
// the calibration spin rate gives), and when the heading it steers by is the
// camera's, drives a short straight leg so the camera measures it again, before it
// drives on. The status screen shows it as turned back.
#pragma once

#include "Utility.h"

const double kRunAwayGrowthPx = 40.0;
const ULONGLONG kRunAwayWindowMs = 2000;
const ULONGLONG kRunAwayBucketMs = 100;  // the window is kept as the least distance per 100 ms
const unsigned int kRunAwayBuckets = static_cast<unsigned int>(kRunAwayWindowMs / kRunAwayBucketMs);

// A robot's part of this (RobotRecord.h).
enum class RunAwayPhase { Watching, Turning, Leg };

struct RunAwayBucket {
  ULONGLONG key = 0;  // now / 100 ms; 0 = empty
  double minDist = 0.0;
  double x = 0.0;     // back light where the least distance was seen [px]
  double y = 0.0;
};

struct RunAwayState {
  RunAwayPhase phase = RunAwayPhase::Watching;
  int targetX = 0;
  int targetY = 0;
  RunAwayBucket buckets[kRunAwayBuckets];
  ULONGLONG phaseStart64 = 0;
  double goalDeg = 0.0;      // signed turn, counter-clockwise positive
  double measuredDeg = 0.0;  // heading the light's motion showed
  bool byOdometry = false;
  int lastOdom = 0;
  double turnedDeg = 0.0;
};

// Called for robot i after its nominal wheel speeds (lspeed, rspeed) were computed
// and while it is seen; replaces them while the robot is being turned back, and
// then returns true.
bool runAwayExec(unsigned int i, ULONGLONG now64);
// Robot i is not seen (or was just identified): its record starts again.
void resetRunAway(unsigned int i);
void resetRunAwayRule();
