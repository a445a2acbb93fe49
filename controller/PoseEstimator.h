// The heading estimators behind one interface, chosen by the run's HeadingEstimator:
// the control cycle updates the one in use with each frame and the pass time, and
// everyone else reads robotPose() (PoseEstimate.h).
#pragma once

#include "PoseEstimate.h"
#include "PoseFilter.h"
#include "Utility.h"

// The pose filter's own for one robot.
struct PoseFilterRobot {
  PoseFilter filter;
  PoseEstimate pose;
  bool passed = false;
  double lastPassS = 0.0;
  unsigned int serial = 0;
};
// A robot's part of the estimators (RobotRecord.h).
struct EstimatorState {
  PoseEstimate pose;          // robotPose's last answer
  PoseEstimate clearance;     // where the odometry estimator lets the safety filter see it
  bool fromOdometry = false;  // the odometry estimator's last heading came from odometry
  bool aided = false;         // the aligned estimator steered it by odometry
  PoseFilterRobot filtered;
};

class PoseEstimator {
 public:
  virtual ~PoseEstimator() = default;
  // Robot i's pose from its newest report in the tracking client's table, its
  // odometry and its wheel commands, at the pass time pass64 [100-ns ticks]. Also
  // writes the pose the law steers by (filteredTheta and the centre).
  virtual void update(unsigned int robot, ULONGLONG pass64) = 0;
  // Robot i's pose after the last update (robotPose).
  virtual PoseEstimate pose(unsigned int robot) const = 0;
  // The estimate goes on from this heading, which came from elsewhere (the seed
  // after the spin, the run-away rule's measured turn).
  virtual void restartHeading(unsigned int robot, double headingDeg) = 0;
  // Where the spacing guard sees robot i: the pose of update() unless the estimator
  // keeps a more exact one for it.
  virtual PoseEstimate clearancePose(unsigned int robot) const = 0;
  // After the guard: robot i was steered round another robot, or has not left its
  // spin's spot yet.
  virtual void noteHeldBack(unsigned int robot) { (void)robot; }
  // Whether the estimator reads the robots' odometry (so the calibration spin checks
  // it and the start seeds a heading).
  virtual bool readsOdometry() const = 0;
  // Whether it uses the calibration spin's camera delay and light radius (which
  // calibration then reports).
  virtual bool readsSpinFindings() const { return false; }
  // The heading of the last update came from odometry.
  virtual bool headingFromOdometry(unsigned int robot) const = 0;
  virtual void reset(unsigned int robot) = 0;
};

// The estimator of the run's HeadingEstimator (MotionSettings.h).
PoseEstimator& poseEstimator();

// Updates the estimator in use for robot i at pass64.
void estimateRobotPose(unsigned int robot, ULONGLONG pass64);
// What the calibration spin measured: the camera delay [ms], below 0 when it could not
// tell, and the radius the back light circled on [px], 0 when it could not tell.
void noteSpinFindings(double delayMs, double lightRadiusPx);
// The back light's distance behind the centre [px]: the spin's circle, or half the
// calibrated diameter without one.
double lightOffsetPx();
// Every robot's estimate and the camera delay back to the start.
void resetPoseEstimates();
