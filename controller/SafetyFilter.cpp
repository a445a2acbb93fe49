#include "SafetyFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Angles.h"

namespace {

const unsigned int kMaxFiltered = 100;

// One robot's working values in a frame.
struct Motion {
  double ux = 0.0;  // unit heading in image coordinates
  double uy = 0.0;
  double slackRad = 0.0;  // how far the heading may be off [rad]
  double forward = 0.0;  // forward wheel units after the way round [units]
  double speed = 0.0;    // the same as centre speed [px/s]
  double scale = 1.0;    // the barrier's factor on it
};

double forwardOf(int left, int right) { return 0.5 * (left + right); }

// The share of the speed along (ex, ey) of a robot heading along (ux, uy) whose
// heading may be off by slackRad: the worst heading within counts.
double toward(const Motion& m, double ex, double ey, double speed) {
  double c = m.ux * ex + m.uy * ey;
  if (m.slackRad > 0.0) {
    // Forward motion: the heading nearest (ex, ey); backward: nearest the opposite.
    const double angle = std::acos(std::max(-1.0, std::min(1.0, speed >= 0.0 ? c : -c)));
    const double worst = std::cos(std::max(0.0, angle - m.slackRad));
    c = speed >= 0.0 ? worst : -worst;
  }
  return c * speed;
}

double baseDistancePx(const SafetyRobot& a, const SafetyRobot& b, const SafetyFrame& f, const SafetyTuning& t) {
  return f.robotDiameterPx + t.uncertaintySds * (a.centreSdPx + b.centreSdPx);
}

// How fast a and b close in on each other at their nominal speeds [px/s]; (dx, dy)
// from a to b, d its length.
double closingPxPerS(const SafetyRobot& a, const SafetyRobot& b, double dx, double dy, double d, const SafetyFrame& f) {
  if (d <= 0.0) return 0.0;
  const double ha = a.heading * kPi / 180.0;
  const double hb = b.heading * kPi / 180.0;
  // Image y points down.
  const double sa = (std::cos(ha) * dx - std::sin(ha) * dy) / d * forwardOf(a.left, a.right);
  const double sb = -(std::cos(hb) * dx - std::sin(hb) * dy) / d * forwardOf(b.left, b.right);
  return (std::max(sa, 0.0) + std::max(sb, 0.0)) * f.pxPerSPerUnit;
}

// The robot robots[i] goes round this frame (-1: none): the nearest one near enough
// that lies the way it wants to go and does not drive away from it.
int robotToGoRound(const SafetyRobot* robots, unsigned int count, unsigned int i, const SafetyFrame& f,
                   const SafetyTuning& t, double* direction) {
  const SafetyRobot& a = robots[i];
  if (!a.wantsToMove && forwardOf(a.left, a.right) <= 0.0) return -1;
  int chosen = -1;
  double nearest = 0.0;
  for (unsigned int j = 0; j < count; ++j) {
    if (j == i) continue;
    const SafetyRobot& b = robots[j];
    // Beyond where the barrier would stop the two at their nominal speeds.
    const double extra = (static_cast<int>(j) == a.goesRound ? t.releaseDiameters : 0.0) + t.detourDiameters;
    const double speeds = (std::fabs(forwardOf(a.left, a.right)) + std::fabs(forwardOf(b.left, b.right))) * f.pxPerSPerUnit;
    const double bound = baseDistancePx(a, b, f, t) + extra * f.robotDiameterPx + f.delayS * speeds;
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    if (std::fabs(dx) >= bound || std::fabs(dy) >= bound) continue;
    const double d = std::hypot(dx, dy);
    const double reach = baseDistancePx(a, b, f, t) + extra * f.robotDiameterPx + f.delayS * closingPxPerS(a, b, dx, dy, d, f);
    if (d >= reach || (chosen >= 0 && d >= nearest)) continue;
    const double toward = imageHeadingDeg(dx, dy);
    if (std::fabs(wrap180(toward - a.goalHeading)) >= t.towardDeg) continue;
    const bool drivesAway =
        forwardOf(b.left, b.right) > 0.0 && std::fabs(wrap180(b.heading - toward)) < t.drivingAwayDeg;
    if (drivesAway) continue;
    chosen = static_cast<int>(j);
    nearest = d;
    *direction = toward;
  }
  return chosen;
}

// Wheel commands along the tangent round a robot toward `direction`, with it on the
// left: drive while heading along it or a little outward, else turn on the spot
// toward it (about opposite to it always clockwise, or the turn would flip from one
// frame to the next).
void goRound(SafetyRobot& a, double direction, const SafetyTuning& t) {
  const double off = wrap180(direction - 90.0 - a.heading);
  if (off >= 0.0 && off <= t.outwardDeg) {
    const int turn = static_cast<int>(off * t.tangentGain);
    a.left = t.detourSpeed - turn;
    a.right = t.detourSpeed + turn;
    return;
  }
  const int sense = std::fabs(off) > 180.0 - t.outwardDeg ? -1 : (off > 0.0 ? 1 : -1);
  a.left = -sense * t.turnSpeed;
  a.right = sense * t.turnSpeed;
}

// The factor the barrier between robot i and robot j allows on i's speed. Robots of
// lower index than i have their final speeds already.
double pairScale(const SafetyRobot* robots, const Motion* m, unsigned int i, unsigned int j, const SafetyFrame& f,
                 const SafetyTuning& t) {
  const SafetyRobot& a = robots[i];
  const SafetyRobot& b = robots[j];
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double base = baseDistancePx(a, b, f, t);
  const double reach = base + (std::fabs(m[i].speed) + std::fabs(m[j].speed)) * (f.delayS + 1.0 / t.decayPerS);
  if (std::fabs(dx) >= reach || std::fabs(dy) >= reach) return 1.0;
  const double d = std::hypot(dx, dy);
  if (d <= 0.0) return 0.0;
  const double ex = dx / d;  // from b to a
  const double ey = dy / d;
  // Closing speed of each, at the nominal speeds.
  const double sa = toward(m[i], -ex, -ey, m[i].speed);
  const double sb = toward(m[j], ex, ey, m[j].speed);
  if (sa <= 0.0) return 1.0;
  const double closing = sa + std::max(sb, 0.0);
  const double distance = base + f.delayS * closing;
  const double budget = t.decayPerS * std::max(d - distance, 0.0);
  double allowance = 0.0;
  if (j < i) {
    allowance = budget - sb * m[j].scale;
  } else {
    allowance = sb <= 0.0 ? budget : budget * sa / (sa + sb);
  }
  if (sa <= allowance) return 1.0;
  return std::max(allowance, 0.0) / sa;
}

// The factor robot i's keep-out zone allows on its speed.
double keepOutScale(const SafetyRobot& a, const Motion& m, const SafetyFrame& f, const SafetyTuning& t) {
  if (a.keepOutPx <= 0.0) return 1.0;
  const double dx = a.keepOutX - a.x;
  const double dy = a.keepOutY - a.y;
  const double d = std::hypot(dx, dy);
  if (d <= 0.0) return 1.0;
  const double s = toward(m, dx / d, dy / d, m.speed);
  if (s <= 0.0) return 1.0;
  const double distance = a.keepOutPx + t.uncertaintySds * a.centreSdPx + f.delayS * s;
  const double budget = t.decayPerS * std::max(d - distance, 0.0);
  return s > budget ? budget / s : 1.0;
}

// The factor the walls and the course's area allow on robot i's speed.
double wallScale(const SafetyRobot& a, const Motion& m, const SafetyFrame& f, const SafetyTuning& t) {
  struct Wall {
    double gap, nx, ny;  // centre to wall [px], unit normal toward it
    double keepPx;       // kept beyond the uncertainty and the delay's way
  };
  Wall walls[8];
  unsigned int n = 0;
  const double radius = 0.5 * f.robotDiameterPx + t.wallMarginPx;
  if (f.arenaWidthPx > 0.0 && f.arenaHeightPx > 0.0) {
    walls[n++] = {a.x, -1.0, 0.0, radius};
    walls[n++] = {f.arenaWidthPx - a.x, 1.0, 0.0, radius};
    walls[n++] = {a.y, 0.0, -1.0, radius};
    walls[n++] = {f.arenaHeightPx - a.y, 0.0, 1.0, radius};
  }
  // Only near the area: a robot set down far outside it (a start row) comes in as
  // its law steers it.
  const double near = f.robotDiameterPx;
  if (f.areaRightPx > f.areaLeftPx && a.x > f.areaLeftPx - near && a.x < f.areaRightPx + near &&
      a.y > f.areaTopPx - near && a.y < f.areaBottomPx + near) {
    walls[n++] = {a.x - f.areaLeftPx, -1.0, 0.0, 0.0};
    walls[n++] = {f.areaRightPx - a.x, 1.0, 0.0, 0.0};
    walls[n++] = {a.y - f.areaTopPx, 0.0, -1.0, 0.0};
    walls[n++] = {f.areaBottomPx - a.y, 0.0, 1.0, 0.0};
  }
  // By the believed heading alone: judged by the worst heading within its
  // uncertainty, a robot driving along an edge close to it stood there for good.
  const double s0 = m.speed;
  double scale = 1.0;
  for (unsigned int k = 0; k < n; ++k) {
    const Wall& w = walls[k];
    const double s = (w.nx * m.ux + w.ny * m.uy) * s0;
    if (s <= 0.0) continue;
    const double distance = w.keepPx + t.uncertaintySds * a.centreSdPx + f.delayS * s;
    const double budget = t.decayPerS * std::max(w.gap - distance, 0.0);
    if (s > budget) scale = std::min(scale, budget / s);
  }
  return scale;
}

}  // namespace

double safetySpacingPx(const SafetyFrame& frame, double centreSdPx, const SafetyTuning& tuning) {
  return frame.robotDiameterPx + tuning.uncertaintySds * 2.0 * centreSdPx;
}

void applySafetyFilter(SafetyRobot* robots, unsigned int count, const SafetyFrame& f, const SafetyTuning& t) {
  count = std::min(count, kMaxFiltered);
  // The way round is chosen from the nominal commands of all, then applied.
  int around[kMaxFiltered];
  double direction[kMaxFiltered];
  for (unsigned int i = 0; i < count; ++i) around[i] = robotToGoRound(robots, count, i, f, t, &direction[i]);
  Motion m[kMaxFiltered];
  for (unsigned int i = 0; i < count; ++i) {
    SafetyRobot& a = robots[i];
    a.goesRound = around[i];
    a.yielding = around[i] >= 0;
    if (a.yielding) goRound(a, direction[i], t);
    m[i].ux = std::cos(a.heading * kPi / 180.0);
    m[i].uy = -std::sin(a.heading * kPi / 180.0);  // image y points down
    const double sweepDeg = 0.5 * std::abs(a.right - a.left) * f.turnDegPerSPerUnit * f.delayS;
    m[i].slackRad = (t.headingSds * a.headingSdDeg + sweepDeg) * kPi / 180.0;
    m[i].forward = forwardOf(a.left, a.right);
    m[i].speed = m[i].forward * f.pxPerSPerUnit;
  }
  for (unsigned int i = 0; i < count; ++i) {
    double scale = std::min(wallScale(robots[i], m[i], f, t), keepOutScale(robots[i], m[i], f, t));
    for (unsigned int j = 0; j < count && scale > 0.0; ++j) {
      if (j != i) scale = std::min(scale, pairScale(robots, m, i, j, f, t));
    }
    m[i].scale = scale;
    if (scale >= 1.0) continue;
    // Both wheels lose the same, so the turn stays; rounded so the speed never
    // exceeds what the barrier allows.
    const double cut = m[i].forward * (1.0 - scale);
    const int units = static_cast<int>(cut > 0.0 ? std::ceil(cut) : std::floor(cut));
    SafetyRobot& a = robots[i];
    a.left -= units;
    a.right -= units;
    // The speed actually sent, for the robots after this one.
    m[i].scale = m[i].forward == 0.0 ? 1.0 : forwardOf(a.left, a.right) / m[i].forward;
    if (scale < t.yieldingBelow) a.yielding = true;
  }
}
