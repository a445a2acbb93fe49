// What the controller believes about one robot after a control cycle: the report it
// used, the centre and heading it steers by, its target, its commands and its state.
// The telemetry writes it, the live view and the status screen show it; all read it
// from here.
#pragma once

#include "Utility.h"

enum class RobotState { Identifying, Driving, TrackingLost, RadioSilent, Yielding, TurningBack, Stopped };

// The state as the telemetry and the live view name it ("driving", ...).
const char* robotStateName(RobotState state);

struct RobotBelief {
  int address = 0;
  int particle = 0;        // the particle the robot is tracked as
  int frame = 0;           // tracker's frame number of that particle's last report
  unsigned int reportSerial = 0;  // the particle's report count: new reports change it
  RobotState state = RobotState::Driving;
  double xPx = 0.0;        // believed centre [px]
  double yPx = 0.0;
  double headingDeg = 0.0; // heading the control law used [deg, 0 .. 360)
  bool headingFromOdometry = false;
  int target = 0;          // index of the waypoint it heads for
  int targetXPx = 0;
  int targetYPx = 0;
  double distPx = 0.0;     // to the target [px]
  double rotDeg = 0.0;     // rotation to the target [deg, -180 .. 180]
  int left = 0;            // wheel commands, -100 .. 100
  int right = 0;
  int red = 0;             // LED levels, 0 .. 50
  int green = 0;
  int blue = 0;
  unsigned int batteryPercent = 0;
  unsigned int waypointsReached = 0;  // targets reached since the start
  double uncertaintyPx = 0.0;  // standard deviation of the believed centre [px]; 0: the estimator keeps none
};

// The tracker's particle id whose reports the tracking client files under table
// row `slot` (robot index i is row i); -1 when none is.
int particleFiledUnder(unsigned int slot);

// Robot index i as the controller holds it at now64 (the interval clock's ticks).
RobotBelief describeRobot(unsigned int i, ULONGLONG now64);
