// Where each robot points after the start-up spins, and whether its odometry turns
// with the camera. The odometry-aided heading integrates odometry changes, so it
// needs a starting heading (the camera's, right after a spin) and the odometry
// reading it starts from; and the odometry's unit and sense are the robot maker's,
// so they are compared with the camera while the robot spins for calibration.
#pragma once

#include "Utility.h"

// A robot's part of this (RobotRecord.h): the centre its light circled during its
// spin, and the comparison of its odometry's turn with the camera's.
struct SpinCentre {
  bool known = false;
  double x = 0.0;  // [px]
  double y = 0.0;
};
struct SpinCheck {
  bool started = false;
  double lastAngle = 0.0;  // light about the centre [deg]
  int lastOdom = 0;
  double cameraTurn = 0.0;
  double odomTurn = 0.0;
  ULONGLONG first64 = 0;
  ULONGLONG last64 = 0;
};
struct SpinSeed {
  SpinCentre centre;
  SpinCheck check;
};

// The centre a robot's back light circled during its spin [px]: the midpoint of the
// light's x and y extents. Only a near-full circle gives one (the extents within a
// third of each other); otherwise the centre stays unknown.
void noteSpinCentre(unsigned int i, double xMin, double xMax, double yMin, double yMax);

// The calibration spin: clears the comparison, then takes one sample per robot and
// poll with data (light position [px], odometry [deg], time [100-ns ticks]).
void beginSpinCheck();
void recordSpinSample(unsigned int i, double xPx, double yPx, int odomDeg, ULONGLONG now64);
// Judges each robot's odometry against the camera's turn about the spin centre: it
// agrees when it turned the same way by 0.8 to 1.25 times the camera's angle. A
// robot whose odometry disagrees steers by the camera alone, and the status screen
// says so. Also keeps the spin rate the camera saw.
void finishSpinCheck(unsigned int numRobots);

// Odometry agreement from a spin: camera and odometry turns [deg, unwrapped].
bool odometryTurnAgrees(double cameraTurnDeg, double odometryTurnDeg);

// Seeds every robot's heading from the camera (the direction from its back light to
// its spin centre, or the light's last motion when no centre is known) and the
// previous and current odometry reading from the robot, so the first control cycle
// adds no odometry from before. Only with the odometry-aided estimator: the camera
// estimator keeps no heading of its own and reads no odometry at start.
void seedHeadings(unsigned int numRobots);
