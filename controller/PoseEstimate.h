// What the controller believes about each robot's pose this cycle, the same for every
// heading estimator: the guard, the run-away rule, the status screen and the
// telemetry read it here instead of asking which estimator is on.
#pragma once

struct PoseEstimate {
  double x = 0.0;  // centre [px]
  double y = 0.0;
  double headingDeg = 0.0;    // [0, 360)
  double centreSdPx = 0.0;    // standard deviation of the centre [px], along its worst direction
  double headingSdDeg = 0.0;  // standard deviation of the heading [deg]
  double speedPxPerS = 0.0;   // forward speed of the centre [px/s]
  double turnDegPerS = 0.0;   // counter-clockwise positive [deg/s]
};
// An estimator that keeps no uncertainty of its own (camera, odometry, aligned)
// reports 0 for both standard deviations.

// The pose the controller acts on this cycle for robot i (predicted to when the
// command acts, by the estimators that predict).
const PoseEstimate& robotPose(unsigned int robot);

// The camera's delay in use [ms]: from a frame's capture to its use here, together
// with the radio's delay from a command to the wheels. Measured at calibration from
// how long the spin takes to show, or set (--camera-delay).
double cameraDelayMs();
