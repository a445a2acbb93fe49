// What the calibration spin shows besides the scale: the camera's delay (how long the
// commanded turn takes to show) and the radius the back light circles on, which is
// its offset behind the centre. Each robot's command time, then its light in every
// new frame of the spin.
#pragma once

#include "Utility.h"

const int kSpinSamples = 160;  // frames kept per robot: the 2.5 s spin at up to 60 fps

// A robot's part of this (RobotRecord.h): its spin's command time and its light.
struct SpinMeasurement {
  bool started = false;
  bool circle = false;  // the circle's centre is known
  double cx = 0.0;
  double cy = 0.0;
  ULONGLONG stopped64 = 0;
  ULONGLONG command64 = 0;
  int n = 0;
  double t[kSpinSamples] = {};
  double x[kSpinSamples] = {};
  double y[kSpinSamples] = {};
};

// Starts robot i's measurement: its spin was commanded at command64 [100-ns ticks]
// while its light stood at (restXPx, restYPx).
void beginSpinMeasurement(unsigned int i, ULONGLONG command64, double restXPx, double restYPx);
// Robot i's light in a new frame that arrived at now64.
void recordSpinLight(unsigned int i, double xPx, double yPx, ULONGLONG now64);
struct SpinFindings {
  double delayMs = -1.0;       // below 0 when no robot showed the start of its turn
  double lightRadiusPx = 0.0;  // 0 when no robot's light drew a circle
};
// The median over the robots of each finding; the spin was stopped at stopped64.
SpinFindings finishSpinMeasurement(unsigned int numRobots, ULONGLONG stopped64);
// The centre robot i's light circled in the last spin measured, where the robot stands
// once the spin is over, and when the spin was stopped. False when its light drew no
// circle.
bool spinCircleOf(unsigned int i, double* xPx, double* yPx, ULONGLONG* stopped64);

// The circle through n points that fits best (least squares on the circle's
// equation); false with fewer than 5 points or points on a line.
bool fitCircle(const double* xPx, const double* yPx, int n, double* cxPx, double* cyPx, double* radiusPx);
// When a value that rests and then grows at a steady rate began to grow [s, on the
// samples' clock, to 1 ms], from n samples at times tS: the rest level, the rate and
// the start that fit the samples best. False when no start leaves a resting sample
// before it, five after it and a rising line.
bool motionStartS(const double* tS, const double* value, int n, double* startS);
