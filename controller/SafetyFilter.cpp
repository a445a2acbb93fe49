#include "SafetyFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "Angles.h"
#include "CourseLine.h"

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

bool onCourse(const SafetyRobot& r, const SafetyFrame& f) { return f.courseLengthPx > 0.0 && r.alongPx >= 0.0; }
bool bothOnCourse(const SafetyRobot& a, const SafetyRobot& b, const SafetyFrame& f) {
  return onCourse(a, f) && onCourse(b, f);
}

// Whether a's forward motion by its believed heading brings it nearer to b.
bool closesIn(const SafetyRobot& a, const SafetyRobot& b) {
  const double h = a.heading * kPi / 180.0;
  return forwardOf(a.left, a.right) > 0.0 && std::cos(h) * (b.x - a.x) - std::sin(h) * (b.y - a.y) > 0.0;
}

// Whether b, in the direction `toward` from a, leads a. Both on the course: b is
// ahead along it. A robot coming onto the course leads none on it: one entering
// beside the head of the queue, at the course area's edge, could neither go round
// it (the way round led out of the area) nor pass another one entering behind it,
// while the ones it led waited for it for good.
// Otherwise b's own target lies on ahead, away from a; where each leads the other so
// (their targets both about across the line between them), the fixed rule: the one
// of higher index leads.
bool leads(const SafetyRobot* robots, unsigned int b, unsigned int a, double toward, const SafetyFrame& f,
           const SafetyTuning& t) {
  if (bothOnCourse(robots[a], robots[b], f)) {
    return distanceAhead(robots[a].alongPx, robots[b].alongPx, f.courseLengthPx) < 0.5 * f.courseLengthPx;
  }
  if (onCourse(robots[a], f)) return false;
  auto ahead = [&](const SafetyRobot& r, double away) {
    return r.wantsToMove && std::fabs(wrap180(r.goalHeading - away)) < t.leadsDeg;
  };
  if (!ahead(robots[b], toward)) return false;
  return b > a || !ahead(robots[a], toward + 180.0);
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
    // Driving, not turning about on the spot with a little way.
    const bool drives = forwardOf(b.left, b.right) > 0.5 * std::abs(b.right - b.left);
    const bool drivesAway = drives && std::fabs(wrap180(b.heading - toward)) < t.drivingAwayDeg;
    if (drivesAway) continue;
    if (bothOnCourse(a, b, f)) {
      // On the course the one ahead goes first and the one behind follows; only
      // where the one ahead closes in on it, merging, the one behind goes round it
      // to make room.
      const bool ahead = distanceAhead(a.alongPx, b.alongPx, f.courseLengthPx) < 0.5 * f.courseLengthPx;
      if (!ahead || !closesIn(b, a)) continue;
    } else if (leads(robots, j, i, toward, f, t)) {
      continue;
    }
    chosen = static_cast<int>(j);
    nearest = d;
    *direction = toward;
  }
  return chosen;
}

// Wheel commands along the tangent round a robot toward `direction`, with it on the
// left: drive while heading along it or a little outward, else turn on the spot
// toward it (about opposite to it always clockwise, or the turn would flip from one
// frame to the next). The tangent is taken outward by the heading's uncertainty: at
// the safety distance the barrier judges by the worst heading within it, and along
// the bare tangent that heading closes in, so the robot stood there for good.
void goRound(SafetyRobot& a, double direction, const SafetyTuning& t) {
  const double outward = std::min(t.headingSds * a.headingSdDeg + t.outwardMarginDeg, t.outwardMaxDeg);
  const double off = wrap180(direction - 90.0 - outward - a.heading);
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

// The closing speed the barrier allows at `gapPx` beyond the distance kept [px/s]:
// the gap left after the delay's way at that speed closes no faster than decayPerS
// times itself. Judged at the final speed, not the nominal one: a fast robot near
// the distance slows down instead of stopping.
double closingAllowed(double gapPx, const SafetyFrame& f, const SafetyTuning& t) {
  return t.decayPerS * std::max(gapPx, 0.0) / (1.0 + t.decayPerS * f.delayS);
}

// The factor the barrier between robot i and robot j allows on i's speed; j has its
// final speed already when `jDone`.
double pairScale(const SafetyRobot* robots, const Motion* m, unsigned int i, unsigned int j, bool jDone,
                 const SafetyFrame& f, const SafetyTuning& t) {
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
  // Within the give of the distance: a pair standing at it may still part sideways
  // where the worst heading would close in a little.
  const double cap = closingAllowed(d - base + t.givePx, f, t);
  const double allowance = jDone ? cap - sb * m[j].scale : cap;
  if (sa <= allowance) return 1.0;
  return std::max(allowance, 0.0) / sa;
}

// The robot that robot i follows (-1: none): the nearest it closes in on that does
// not close in on it.
int leaderOf(const SafetyRobot* robots, const Motion* m, unsigned int count, unsigned int i, const SafetyFrame& f,
             const SafetyTuning& t) {
  int leader = -1;
  double nearest = 0.0;
  if (m[i].speed <= 0.0) return -1;
  for (unsigned int j = 0; j < count; ++j) {
    if (j == i) continue;
    const double dx = robots[j].x - robots[i].x;
    const double dy = robots[j].y - robots[i].y;
    const double reach = baseDistancePx(robots[i], robots[j], f, t) +
                         (std::fabs(m[i].speed) + std::fabs(m[j].speed)) * (f.delayS + 1.0 / t.decayPerS);
    if (std::fabs(dx) >= reach || std::fabs(dy) >= reach) continue;
    const double d = std::hypot(dx, dy);
    if (d <= 0.0 || (leader >= 0 && d >= nearest)) continue;
    // By the believed headings: the heading's uncertainty makes a robot driving
    // beside another one close in on it.
    const double closing = (m[i].ux * dx + m[i].uy * dy) / d * m[i].speed;
    const double coming = -(m[j].ux * dx + m[j].uy * dy) / d * m[j].speed;
    if (closing <= 0.0 || coming > 0.0) continue;
    leader = static_cast<int>(j);
    nearest = d;
  }
  return leader;
}

// The order in which the robots take their shares: those on the course first, from
// the one with the most room ahead back along the queue; then each other robot after
// the one it follows, a ring of them each following the next cut where the walk
// from the lowest index closes it.
void shareOrder(const SafetyRobot* robots, const int* leader, unsigned int count, const SafetyFrame& f,
                unsigned int* order) {
  unsigned char state[kMaxFiltered] = {};  // 0 not seen, 1 on the walk, 2 placed
  unsigned int chain[kMaxFiltered];
  unsigned int placed = 0;
  unsigned int queue[kMaxFiltered];
  unsigned int queued = 0;
  for (unsigned int i = 0; i < count; ++i) {
    if (onCourse(robots[i], f)) queue[queued++] = i;
  }
  std::sort(queue, queue + queued,
            [&](unsigned int a, unsigned int b) { return robots[a].alongPx > robots[b].alongPx; });
  // The one with the most room ahead of it heads the queue.
  unsigned int head = 0;
  double widest = -1.0;
  for (unsigned int k = 0; k < queued; ++k) {
    const double room = distanceAhead(robots[queue[k]].alongPx, robots[queue[(k + queued - 1) % queued]].alongPx,
                                      f.courseLengthPx);
    if (room > widest) {
      widest = room;
      head = k;
    }
  }
  for (unsigned int k = 0; k < queued; ++k) {
    const unsigned int i = queue[(head + k) % queued];
    state[i] = 2;
    order[placed++] = i;
  }
  for (unsigned int i = 0; i < count; ++i) {
    unsigned int length = 0;
    for (int k = static_cast<int>(i); k >= 0 && state[k] == 0; k = leader[k]) {
      state[k] = 1;
      chain[length++] = static_cast<unsigned int>(k);
    }
    while (length > 0) {
      const unsigned int k = chain[--length];
      state[k] = 2;
      order[placed++] = k;
    }
  }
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
  const double allowed = closingAllowed(d - a.keepOutPx - t.uncertaintySds * a.centreSdPx, f, t);
  return s > allowed ? allowed / s : 1.0;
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
    const double allowed = closingAllowed(w.gap - w.keepPx - t.uncertaintySds * a.centreSdPx, f, t);
    if (s > allowed) scale = std::min(scale, allowed / s);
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
  int leader[kMaxFiltered];
  for (unsigned int i = 0; i < count; ++i) leader[i] = leaderOf(robots, m, count, i, f, t);
  unsigned int order[kMaxFiltered];
  shareOrder(robots, leader, count, f, order);
  bool done[kMaxFiltered] = {};
  for (unsigned int k = 0; k < count; ++k) {
    const unsigned int i = order[k];
    double scale = std::min(wallScale(robots[i], m[i], f, t), keepOutScale(robots[i], m[i], f, t));
    for (unsigned int j = 0; j < count && scale > 0.0; ++j) {
      if (j != i) scale = std::min(scale, pairScale(robots, m, i, j, done[j], f, t));
    }
    done[i] = true;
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
