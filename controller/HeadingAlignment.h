// The aligned heading: the robot's odometry turns it, and the camera says where the
// odometry's zero points. The centre moves along the heading while the back light,
// half a diameter behind it, swings out in a turn; so over a stretch of forward
// driving the light's chord, corrected by the turn the odometry counted, gives the
// stretch's mean heading wherever the robot curves, not only on straight legs. Its
// difference to the odometry's mean is one measurement of the offset between the
// two, and the offset is filtered over many stretches: the odometry's drift (wheel
// gains it does not know, pushes) is followed, and the camera noise is averaged out.
#pragma once

// Only a stretch driven forward with wheel commands at most this far apart is
// measured: the camera's frame and the odometry's reading are not taken at quite the
// same moment, which shifts the measurement by the turn rate times that skew.
const int kGentleWheelDifference = 20;

// The mean heading [deg, 0 .. 360, image convention] of a stretch in which the light
// moved by (dxPx, dyPx) while the robot turned by turnDeg (counter-clockwise
// positive), the light radiusPx behind the centre, driving forward. False when the
// chord says little about the heading: the centre moved less than minCentrePx, or
// the light moved less than the turn alone would move it.
bool meanHeadingOfChord(double dxPx, double dyPx, double turnDeg, double radiusPx, double minCentrePx,
                        double* meanHeadingDeg);

struct LightSample {
  double xPx = 0.0;     // back light [px]
  double yPx = 0.0;
  int odometryDeg = 0;  // the robot's odometry reading at that time [whole deg]
  int left = 0;         // the wheel commands the robot drove by since the last sample
  int right = 0;
};

// A robot's part of this (RobotRecord.h).
struct HeadingAlignmentState {
  bool started = false;
  unsigned int measurements = 0;  // since the start; a camera heading counts as one
  double offsetDeg = 0.0;         // heading minus odometry at the anchor
  double driftDegPerPx = 0.0;     // the offset's change per px driven (the wheels' mismatch)
  LightSample anchor;             // where the stretch began
  bool onSpinCentre = false;      // not moved off the spot since the spin
  double spinCentreX = 0.0;
  double spinCentreY = 0.0;
};

// Starts robot i's alignment from a heading the camera gave (after a spin) and the
// light and odometry at that time. With the centre the light circled in the spin
// (spinCentreKnown), the heading is taken again from the light's direction to it at
// every sample until the robot first moves off the spot: the robot is still turning
// when its spin is stopped, and the odometry and the camera see that last turn at
// different times.
void startHeadingAlignment(unsigned int i, double headingDeg, const LightSample& now, bool spinCentreKnown,
                           double spinCentreXPx, double spinCentreYPx);
// Robot i's heading now [deg, 0 .. 360): the odometry plus the offset, which this
// sample may correct. radiusPx: the light's distance behind the centre.
double alignedHeadingDeg(unsigned int i, const LightSample& now, double radiusPx);
// True while robot i's heading still comes from the light's direction to its spin
// centre: it has not moved off the spot since its spin.
bool headingFromSpinCentre(unsigned int i);
// Back to no alignment for any robot.
void resetHeadingAlignment();
