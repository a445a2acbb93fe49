#include "SpacingGuard.h"

#include <cmath>

#include "Angles.h"

namespace {

const double kAhead = 90.0;          // [deg] within this of the heading or goal: toward it
const double kSameWay = 60.0;        // [deg] a robot ahead driving within this of our heading
const double kOutwardDeg = 30.0;     // drive while heading this far outward of the tangent
const double kTangentGain = 0.5;     // wheel units per degree off the tangent
const double kOppositeDeg = 150.0;   // [deg] off the tangent: about opposite to it

bool drivesForward(const GuardRobot& r) { return r.left + r.right > 0; }

double forwardUnits(const GuardRobot& r) { return drivesForward(r) ? 0.5 * (r.left + r.right) : 0.0; }

}  // namespace

void applySpacingGuard(GuardRobot* robots, unsigned int count, const GuardDistances& d) {
  const double yield2 = d.yieldPx * d.yieldPx;
  for (unsigned int i = 0; i < count; ++i) {
    GuardRobot& a = robots[i];
    const int yieldedTo = a.yieldsTo;
    a.yieldsTo = -1;
    // Standing, or turning on the spot with nowhere to go, moves no centre.
    if (!drivesForward(a) && !a.wantsToMove) continue;
    const double leadPx = std::fmin(d.safetyPx * (1.0 + d.leadPerUnit * forwardUnits(a)), d.yieldPx);
    double nearest2 = yield2;
    double directionOfNearest = 0.0;
    for (unsigned int j = 0; j < count; ++j) {
      if (j == i) continue;
      const GuardRobot& b = robots[j];
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      if (std::fabs(dx) >= d.yieldPx || std::fabs(dy) >= d.yieldPx) continue;
      const double d2 = dx * dx + dy * dy;
      if (d2 >= nearest2) continue;
      const bool standing = !drivesForward(b) && !b.wantsToMove;
      const double extra = static_cast<int>(j) == yieldedTo ? d.releasePx : 0.0;
      const double blockPx = (standing ? d.safetyPx : leadPx) + extra;
      if (d2 >= blockPx * blockPx) {
        if (j > i) continue;  // a higher index gives way to this one
        // A robot standing (arrived, held) is only kept at the safety distance, so
        // one that waits at a corner does not keep the next from reaching it.
        if (standing) continue;
        // One ahead that drives on the same way opens the gap by itself.
        if (drivesForward(b) && std::fabs(wrap180(b.heading - a.heading)) < kSameWay) continue;
      }
      const double direction = imageHeadingDeg(dx, dy);
      const bool headsToward = std::fabs(wrap180(direction - a.heading)) < kAhead;
      const bool wantsToward = std::fabs(wrap180(direction - a.goalHeading)) < kAhead;
      if (!headsToward && !wantsToward) continue;
      nearest2 = d2;
      directionOfNearest = direction;
      a.yieldsTo = static_cast<int>(j);
    }
    if (a.yieldsTo < 0) continue;
    // Round a moving robot always with it on the left, so two that block each other
    // go round the same way; round a standing one on the side nearer the target.
    const GuardRobot& other = robots[a.yieldsTo];
    int side = 1;  // 1: the other on the left, the tangent 90 deg clockwise of it
    if (!drivesForward(other) && !other.wantsToMove) {
      const double left = std::fabs(wrap180(directionOfNearest - 90.0 - a.goalHeading));
      const double right = std::fabs(wrap180(directionOfNearest + 90.0 - a.goalHeading));
      if (right < left) side = -1;
    }
    const double off = wrap180(directionOfNearest - side * 90.0 - a.heading);
    if (side * off >= 0.0 && side * off <= kOutwardDeg) {
      // Along the tangent or up to kOutwardDeg away from the other: the gap cannot
      // shrink. Drive, turning back toward the tangent.
      const int turn = static_cast<int>(off * kTangentGain);
      a.left = d.yieldSpeed - turn;
      a.right = d.yieldSpeed + turn;
    } else {
      // On the spot toward the tangent (counter-clockwise, the right wheel forward,
      // for a positive off); about opposite to it always the same way, or the turn
      // would flip from one frame to the next.
      const int direction = std::fabs(off) > kOppositeDeg ? -side : (off > 0.0 ? 1 : -1);
      a.left = -direction * d.turnSpeed;
      a.right = direction * d.turnSpeed;
    }
  }
}
