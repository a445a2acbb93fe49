#include "StandstillTurn.h"

#include <cmath>

#include "Angles.h"

namespace {

// Wheel units per degree off the target's direction, and the least and most of the
// turn: quick enough to be free in a few frames, no faster than the calibration spin.
const double kUnitsPerDeg = 0.2;
const int kLeastTurn = 3;
const int kMostTurn = 20;
// Within this of its target's direction a robot is left standing [deg].
const double kAlignedDeg = 1.0;

}  // namespace

void turnFromStandstill(SafetyRobot* robot, int nominalLeft, int nominalRight) {
  SafetyRobot& r = *robot;
  if (r.goesRound >= 0 || r.left != 0 || r.right != 0) return;
  if (nominalLeft != nominalRight || nominalLeft <= 0) return;
  const double off = wrap180(r.goalHeading - r.heading);
  if (std::fabs(off) < kAlignedDeg) return;
  int turn = static_cast<int>(std::fabs(off) * kUnitsPerDeg);
  turn = turn < kLeastTurn ? kLeastTurn : (turn > kMostTurn ? kMostTurn : turn);
  // A target counter-clockwise of the heading speeds up the right wheel.
  r.left = off > 0.0 ? -turn : turn;
  r.right = -r.left;
}
