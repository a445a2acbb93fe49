// Everything the program knows about one robot beyond the controller's tables
// (PositionController.h): one record per robot index, in one array. Each part is
// its module's own (the header named beside it), kept here so that one reset and
// one refiling cover them all.
#pragma once

#include "CameraDelay.h"
#include "FrameCycle.h"
#include "HeadingAlignment.h"
#include "HeadingSeed.h"
#include "MotionState.h"
#include "PoseEstimator.h"
#include "PublishRate.h"
#include "RobotCourses.h"
#include "RunAwayRule.h"
#include "TrackingWatchdog.h"

// What the calibration spin found out about the robot (MotionState.h).
struct CalibrationFacts {
  bool odometryAgrees = true;    // its odometry turns with the camera
  double spinRateDegPerS = 0.0;  // counter-clockwise positive; 0 when unknown
};

struct RobotRecord {
  // The robot these facts are about: identification files it under another index
  // only together with its record.
  int address = 0;
  CalibrationFacts calibration;
  MotionRecord motion;               // MotionState.h
  EstimatorState estimator;          // PoseEstimator.h
  HeadingAlignmentState alignment;   // HeadingAlignment.h
  SpinSeed seed;                     // HeadingSeed.h
  SpinMeasurement spinMeasurement;   // CameraDelay.h
  RunAwayState runAway;              // RunAwayRule.h
  // The robot index it goes round (SafetyFilter.h), -1 for none: an index, so it
  // starts again when identification refiles the robots.
  int safetyGoesRound = -1;
  // When the safety filter last sent it turning on the spot [100-ns ticks], 0 never:
  // its centre is less certain for a while after.
  ULONGLONG turnedOnTheSpot64 = 0;
  TrackingWatch tracking;            // TrackingWatchdog.h
  SentState sent;                    // FrameCycle.h
  unsigned int telemetryRowSerial = 0;  // its report count at its last telemetry row
  unsigned int reportsAtFrameStart = 0; // its report count when the frame being read began (TrackingDrain.cpp)
  robot_courses::OwnCourse ownCourse;   // RobotCourses.h
  PublishSlot publish;                  // PublishRate.h: when its state next goes to the broker
};

// Robot index i's record, 0 <= i < kMaxRobots.
RobotRecord& robotRecord(unsigned int i);

// The record of robot index i, or of every index, back to its start value, kept for
// the robot at `address`.
void resetRobotRecord(unsigned int i, int address);
void resetRobotRecords(const int* addresses, unsigned int count);

// After identification filed the robots anew (addressOfSlot[i] is the robot now at
// index i, 0 for none): each record moves to its robot's new index. A robot that had
// no record starts with a fresh one.
void refileRobotRecords(const int* addressOfSlot, unsigned int count);
