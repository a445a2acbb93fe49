#include "HeadingAlignment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include "Angles.h"
#include "PositionController.h"
#include "RobotRecord.h"

namespace {

const double kMinLightChordPx = 6.0;  // a stretch ends when the light moved this far
const double kMinCentreChordPx = 4.0; // and is measured when the centre moved this far
const double kMaxTurnDeg = 20.0;      // a stretch with a longer turn is not measured
// Share of a measurement's difference taken into the offset: the mean of all
// measurements at first (a start heading taken while the robot still turned is soon
// outweighed), then at least kOffsetGain of each; and into the drift per px.
const double kOffsetGain = 0.25;
const double kDriftGain = 0.05;
const double kMaxDriftDegPerPx = 0.5;

HeadingAlignmentState& alignmentOf(unsigned int i) { return robotRecord(i).alignment; }

bool valid(unsigned int i) { return i < static_cast<unsigned int>(kMaxRobots); }

}  // namespace

bool meanHeadingOfChord(double dxPx, double dyPx, double turnDeg, double radiusPx, double minCentrePx,
                        double* meanHeadingDeg) {
  // Along the mean heading m the light moved as far as the centre; across it, the
  // turn swung the light by 2 r sin(turn / 2) to the clockwise side.
  const double swing = 2.0 * radiusPx * std::sin(turnDeg / 2.0 * kPi / 180.0);
  const double chord2 = dxPx * dxPx + dyPx * dyPx;
  const double along2 = chord2 - swing * swing;
  if (along2 < minCentrePx * minCentrePx) return false;
  const double along = std::sqrt(along2);
  *meanHeadingDeg = wrap360(imageHeadingDeg(dxPx, dyPx) + std::atan2(swing, along) * 180.0 / kPi);
  return true;
}

void startHeadingAlignment(unsigned int i, double headingDeg, const LightSample& now, bool spinCentreKnown,
                           double spinCentreXPx, double spinCentreYPx) {
  if (!valid(i)) return;
  HeadingAlignmentState& a = alignmentOf(i);
  a = HeadingAlignmentState{};
  a.started = true;
  a.measurements = 1;
  a.offsetDeg = wrap180(headingDeg - now.odometryDeg);
  a.anchor = now;
  a.onSpinCentre = spinCentreKnown;
  a.spinCentreX = spinCentreXPx;
  a.spinCentreY = spinCentreYPx;
}

bool headingFromSpinCentre(unsigned int i) { return valid(i) && alignmentOf(i).onSpinCentre; }

double alignedHeadingDeg(unsigned int i, const LightSample& now, double radiusPx) {
  if (!valid(i)) return 0.0;
  HeadingAlignmentState& a = alignmentOf(i);
  if (!a.started) {
    // No spin gave a heading: the first measured stretch gives the offset.
    a = HeadingAlignmentState{};
    a.started = true;
    a.anchor = now;
  }
  const bool onTheSpot = now.left == -now.right;
  const bool gentleForward = now.left + now.right > 0 && std::abs(now.left - now.right) <= kGentleWheelDifference;
  if (a.onSpinCentre && onTheSpot) {
    // The light points away from the centre it circled.
    const double heading = imageHeadingDeg(a.spinCentreX - now.xPx, a.spinCentreY - now.yPx);
    a.offsetDeg = wrap180(heading - now.odometryDeg);
    a.anchor = now;
    return wrap360(heading);
  }
  a.onSpinCentre = false;
  const double turn = wrap180(static_cast<double>(now.odometryDeg - a.anchor.odometryDeg));
  const double dx = now.xPx - a.anchor.xPx;
  const double dy = now.yPx - a.anchor.yPx;
  const double chord = std::sqrt(dx * dx + dy * dy);
  if (!gentleForward || std::fabs(turn) > kMaxTurnDeg) {
    // The drift comes with driving forward; a turn on the spot swings the light
    // without it, and backward the wheels' mismatch turns the other way.
    const double driven = now.left + now.right > 0 ? chord : 0.0;
    a.offsetDeg = wrap180(a.offsetDeg + a.driftDegPerPx * driven);
    a.anchor = now;
    return wrap360(now.odometryDeg + a.offsetDeg);
  }
  if (chord < kMinLightChordPx) return wrap360(now.odometryDeg + a.offsetDeg + a.driftDegPerPx * chord);
  double mean = 0.0;
  if (meanHeadingOfChord(dx, dy, turn, radiusPx, kMinCentreChordPx, &mean)) {
    // The measurement is of the stretch's middle, where the drift had added half.
    const double measured = wrap180(mean - (a.anchor.odometryDeg + turn / 2.0));
    const double error = wrap180(measured - (a.offsetDeg + a.driftDegPerPx * chord / 2.0));
    const double gain = std::max(kOffsetGain, 1.0 / (a.measurements + 1));
    a.offsetDeg = wrap180(a.offsetDeg + a.driftDegPerPx * chord + gain * error);
    if (a.measurements > 0) {
      a.driftDegPerPx = std::max(-kMaxDriftDegPerPx,
                                 std::min(kMaxDriftDegPerPx, a.driftDegPerPx + kDriftGain * error / chord));
    }
    ++a.measurements;
  } else {
    a.offsetDeg = wrap180(a.offsetDeg + a.driftDegPerPx * chord);
  }
  a.anchor = now;
  return wrap360(now.odometryDeg + a.offsetDeg);
}

void resetHeadingAlignment() {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) alignmentOf(i) = HeadingAlignmentState{};
}
