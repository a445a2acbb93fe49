#include "SpacingGuard.h"

#include <cmath>

#include "Angles.h"

namespace {

const double kAhead = 90.0;          // [deg] within this of the heading or goal: toward it
const double kSameWay = 60.0;        // [deg] a robot ahead driving within this of our heading
const double kOutwardDeg = 30.0;     // drive while heading this far outward of the tangent
const double kTangentGain = 0.5;     // wheel units per degree off the tangent
const double kOppositeDeg = 150.0;   // [deg] off the tangent: about opposite to it
// Round a moving robot with it on the right only when that suits the two goals by
// this much more: where it hardly matters both keep to the roundabout's side.
const double kOtherSideMarginDeg = 20.0;
// [deg] a way round within this of a near wall's normal is not driven (headsIntoWall)
const double kIntoWallDeg = 60.0;

bool drivesForward(const GuardRobot& r) { return r.left + r.right > 0; }

double forwardUnits(const GuardRobot& r) { return drivesForward(r) ? 0.5 * (r.left + r.right) : 0.0; }

bool standsStill(const GuardRobot& r) { return !drivesForward(r) && !r.wantsToMove; }

// Whether robot a (index i) must give way to robot b (index j); `yieldedTo` is the
// robot a gave way to in the last frame. Sets the direction toward b when it must.
bool mustGiveWay(const GuardRobot& a, unsigned int i, const GuardRobot& b, unsigned int j, int yieldedTo,
                 const GuardDistances& d, double* direction) {
  const double dx = b.x - a.x;
  const double dy = b.y - a.y;
  const double d2 = dx * dx + dy * dy;
  const bool standing = standsStill(b);
  const double leadPx = std::fmin(d.safetyPx * (1.0 + d.leadPerUnit * forwardUnits(a)), d.yieldPx);
  const double extra = static_cast<int>(j) == yieldedTo ? d.releasePx : 0.0;
  const double blockPx = (standing ? d.safetyPx : leadPx) + extra;
  if (d2 >= blockPx * blockPx) {
    if (d2 >= d.yieldPx * d.yieldPx) return false;
    if (j > i) return false;  // a higher index gives way to this one
    // A robot standing (arrived, held) is only kept at the safety distance, so
    // one that waits at a corner does not keep the next from reaching it.
    if (standing) return false;
    // One ahead that drives on the same way opens the gap by itself.
    if (drivesForward(b) && std::fabs(wrap180(b.heading - a.heading)) < kSameWay) return false;
  }
  *direction = imageHeadingDeg(dx, dy);
  const bool headsToward = std::fabs(wrap180(*direction - a.heading)) < kAhead;
  const bool wantsToward = std::fabs(wrap180(*direction - a.goalHeading)) < kAhead;
  return headsToward || wantsToward;
}

// How far the tangent round the other robot, on `side`, leads from a goal [deg].
double offGoal(double directionToOther, int side, double goalHeading) {
  return std::fabs(wrap180(directionToOther - side * 90.0 - goalHeading));
}

// Whether a robot at (x, y) heading along `heading` drives at a wall closer than the
// wall zone: within kIntoWallDeg of the wall's normal.
bool headsIntoWall(double x, double y, double heading, const GuardDistances& d) {
  if (d.wallZonePx <= 0.0) return false;
  const double ux = std::cos(heading * kPi / 180.0);
  const double uy = -std::sin(heading * kPi / 180.0);  // image y points down
  const double minToward = std::cos(kIntoWallDeg * kPi / 180.0);
  return (x < d.wallZonePx && -ux > minToward) || (d.arenaWidthPx - x < d.wallZonePx && ux > minToward) ||
         (y < d.wallZonePx && -uy > minToward) || (d.arenaHeightPx - y < d.wallZonePx && uy > minToward);
}

// The way robot i goes round robot j, which lies toward `direction` (1: with j on
// the left, -1: on the right). Two robots that go round each other take the same
// side of each other, like a roundabout, so they part; a way once taken is kept
// while the robot gives way to the same one. A robot is gone round on the side
// nearer the target; a moving one, where it hardly matters, on the left, as is one
// that drives away; and one that must give way too on the side that suits both
// goals. The left alone took a robot that crosses the flow, behind on its targets,
// the long way round and out past the edge of the path; the target's side round one
// leaving a corner took the next robot the long way round that corner.
int wayRound(const GuardRobot* robots, unsigned int i, unsigned int j, double direction, int yieldedTo,
             int sideBefore, const GuardDistances& d) {
  const GuardRobot& a = robots[i];
  const GuardRobot& b = robots[j];
  if (static_cast<int>(j) == yieldedTo && sideBefore != 0) return sideBefore;
  if (b.yieldsTo == static_cast<int>(i) && b.side != 0) return b.side;
  double left = offGoal(direction, 1, a.goalHeading);
  double right = offGoal(direction, -1, a.goalHeading);
  if (standsStill(b)) return right < left ? -1 : 1;
  double unused = 0.0;
  if (mustGiveWay(b, j, a, i, b.yieldsTo, d, &unused)) {
    left += offGoal(direction + 180.0, 1, b.goalHeading);
    right += offGoal(direction + 180.0, -1, b.goalHeading);
  } else if (drivesForward(b) && std::fabs(wrap180(b.heading - direction)) < kAhead) {
    return 1;  // it drives away and opens the gap: a short turn behind it
  }
  return right + kOtherSideMarginDeg < left ? -1 : 1;
}

}  // namespace

void applySpacingGuard(GuardRobot* robots, unsigned int count, const GuardDistances& d) {
  for (unsigned int i = 0; i < count; ++i) {
    GuardRobot& a = robots[i];
    const int yieldedTo = a.yieldsTo;
    const int sideBefore = a.side;
    a.yieldsTo = -1;
    a.side = 0;
    // Standing, or turning on the spot with nowhere to go, moves no centre.
    if (standsStill(a)) continue;
    double nearest2 = d.yieldPx * d.yieldPx;
    double directionOfNearest = 0.0;
    for (unsigned int j = 0; j < count; ++j) {
      if (j == i) continue;
      const GuardRobot& b = robots[j];
      const double dx = b.x - a.x;
      const double dy = b.y - a.y;
      if (std::fabs(dx) >= d.yieldPx || std::fabs(dy) >= d.yieldPx) continue;
      const double d2 = dx * dx + dy * dy;
      if (d2 >= nearest2) continue;
      double direction = 0.0;
      if (!mustGiveWay(a, i, b, j, yieldedTo, d, &direction)) continue;
      nearest2 = d2;
      directionOfNearest = direction;
      a.yieldsTo = static_cast<int>(j);
    }
    if (a.yieldsTo < 0) continue;
    // 1: the other on the left, the tangent 90 deg clockwise of it.
    const int side = wayRound(robots, i, static_cast<unsigned int>(a.yieldsTo), directionOfNearest, yieldedTo,
                              sideBefore, d);
    a.side = side;
    const double off = wrap180(directionOfNearest - side * 90.0 - a.heading);
    if (side * off >= 0.0 && side * off <= kOutwardDeg) {
      // Along the tangent or up to kOutwardDeg away from the other: the gap cannot
      // shrink. Drive, turning back toward the tangent; but not at a near wall, where
      // the wheel law's arc once let go would touch it: there the robot waits, and
      // the other, whose way round leads the other way, passes.
      const int turn = static_cast<int>(off * kTangentGain);
      const bool held = headsIntoWall(a.x, a.y, a.heading, d);
      a.left = held ? 0 : d.yieldSpeed - turn;
      a.right = held ? 0 : d.yieldSpeed + turn;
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
