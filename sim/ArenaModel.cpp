#include "ArenaModel.h"

#include <algorithm>
#include <cmath>

#include "Angles.h"

namespace sim {

namespace {

constexpr double kTwoPi = 2.0 * kPi;
// Distances within this of touching count as contact [px]; a robot pressed against
// a wall or a neighbour stays in one contact instead of flickering in and out.
constexpr double kContactSlackPx = 0.05;
// Touches this long after driving started are told apart from start-up ones [s].
constexpr double kDrivingContactAfterS = 10.0;

// Result lies in 0 to 2 pi. fmod keeps the sign of its argument, hence the added turn; for a tiny
// negative angle that sum can round to exactly 2 pi, so callers cannot rely on the upper end being
// excluded.
double wrapAngle(double rad) {
  double a = std::fmod(rad, kTwoPi);
  if (a < 0.0) a += kTwoPi;
  return a;
}

double clampCommand(double value) { return std::max(-100.0, std::min(100.0, value)); }

}  // namespace

std::vector<StartPose> startPoses(const ArenaOptions& options) {
  std::vector<StartPose> poses;
  poses.push_back(options.start);
  // In robot diameters, so a larger robot starts as far from its neighbours and the
  // walls as a small one: two apart, one from the left wall, 1.5 from the top.
  const double diameter = 2.0 * options.geometry.robotRadiusPx();
  const double spacing = 2.0 * diameter;
  for (double y = 1.5 * diameter; y < options.geometry.heightPx - diameter &&
                                   static_cast<int>(poses.size()) < options.robots;
       y += spacing) {
    for (double x = diameter; x < options.geometry.widthPx - 0.5 * diameter &&
                              static_cast<int>(poses.size()) < options.robots;
         x += spacing) {
      const double dx = x - options.start.xPx;
      const double dy = y - options.start.yPx;
      if (dx * dx + dy * dy < spacing * spacing) continue;
      poses.push_back(StartPose{x, y, 0.0});
    }
  }
  return poses;
}

ArenaModel::ArenaModel(const ArenaOptions& options)
    : geometry_(options.geometry),
      radiusPx_(options.geometry.robotRadiusPx()) {
  const std::vector<StartPose> poses = startPoses(options);
  // Bounded by the poses too, so the model may hold fewer robots than the options ask for.
  for (int i = 0; i < options.robots && i < static_cast<int>(poses.size()); ++i) {
    SimRobot robot;
    robot.address = options.firstAddress + i;
    robot.xPx = poses[static_cast<std::size_t>(i)].xPx;
    robot.yPx = poses[static_cast<std::size_t>(i)].yPx;
    robot.headingRad = wrapAngle(radiansFromDegrees(poses[static_cast<std::size_t>(i)].headingDeg));
    robots_.push_back(robot);
  }
  for (SimRobot& robot : robots_) holdInsideWalls(robot);
  // One flag per ordered pair, indexed i * n + j; updateContacts uses just those with i < j.
  pairTouching_.assign(robots_.size() * robots_.size(), 0);
}

int ArenaModel::indexOf(int address) const {
  // Addresses are consecutive from the first robot's.
  if (robots_.empty()) return -1;
  // Widened before subtracting, so an extreme address cannot overflow int.
  const long long index = static_cast<long long>(address) - robots_.front().address;
  if (index < 0 || index >= static_cast<long long>(robots_.size())) return -1;
  return static_cast<int>(index);
}

bool ArenaModel::hasRobot(int address) const { return indexOf(address) >= 0; }

void ArenaModel::applyCommands(int address, const RobotCommands& commands) {
  const int index = indexOf(address);
  if (index < 0) return;
  RobotCommands c = commands;
  c.left = std::max(-100, std::min(100, c.left));
  c.right = std::max(-100, std::min(100, c.right));
  robots_[static_cast<std::size_t>(index)].commands = c;
  // The driving clock starts once, at the first command that is not a pure spin or a stop: -20/+20
  // and 0/0 leave it unset, 50/50 sets it. A negative start time means not driven yet.
  if (drivingStartS_ < 0.0 && c.left != -c.right) drivingStartS_ = timeS_;
}

RobotSensors ArenaModel::readSensors(int address) const {
  RobotSensors sensors;
  const int index = indexOf(address);
  if (index < 0) return sensors;
  const SimRobot& robot = robots_[static_cast<std::size_t>(index)];
  proximity(static_cast<std::size_t>(index), sensors.proximity);
  // Rounded up, so a full battery reads 100 until a whole percent is gone.
  sensors.batteryPercent = static_cast<int>(std::ceil(robot.batteryPercent));
  double deg = degreesFromRadians(wrapAngle(robot.odomHeadingRad));
  // Catches an angle that wrapAngle rounded up to a full turn, so the reported heading stays
  // within 0 to 359.
  if (deg >= 360.0) deg = 0.0;
  sensors.odomThetaDeg = static_cast<int>(deg);
  return sensors;
}

// Throws std::out_of_range for a bad index. Walls and overlaps are not enforced until the next
// step, and the odometry heading keeps its old value.
void ArenaModel::placeRobot(std::size_t index, double xPx, double yPx, double headingRad) {
  SimRobot& robot = robots_.at(index);
  robot.xPx = xPx;
  robot.yPx = yPx;
  robot.headingRad = wrapAngle(headingRad);
}

void ArenaModel::backLightPx(const SimRobot& robot, double* xPx, double* yPx) const {
  // The image's y axis points down, so a counter-clockwise heading has a negative dy.
  *xPx = robot.xPx - radiusPx_ * std::cos(robot.headingRad);
  *yPx = robot.yPx + radiusPx_ * std::sin(robot.headingRad);
}

void ArenaModel::advance(double dtS) {
  // Written as a negation so that NaN is turned away along with zero and negative times.
  if (!(dtS > 0.0)) return;
  // A 1/30 s frame at a 1/120 s limit gives 4 steps; the small subtraction keeps rounding noise in
  // the quotient from adding a fifth.
  const int steps = std::max(1, static_cast<int>(std::ceil(dtS / geometry_.maxStepS - 1e-9)));
  const double h = dtS / steps;
  for (int s = 0; s < steps; ++s) step(h);
}

void ArenaModel::wheelSpeeds(std::size_t index, double* leftCmd, double* rightCmd) const {
  const SimRobot& robot = robots_[index];
  double left = robot.commands.left;
  double right = robot.commands.right;
  if (robot.commands.obstacleAvoidance) {
    // The robot's own reflex: slow down for what is ahead and turn away from the
    // side that reads closer (sensors 5..7 look left, 0..2 right; 0 and 7 ahead).
    unsigned int p[8];
    proximity(index, p);
    const double onLeft = (p[7] + 0.6 * p[6] + 0.3 * p[5]) / 1023.0;
    const double onRight = (p[0] + 0.6 * p[1] + 0.3 * p[2]) / 1023.0;
    const double ahead = std::max(p[0], p[7]) / 1023.0;
    double steer = 60.0 * (onLeft - onRight);  // positive turns clockwise, away from the left
    // Head-on, both sides cancel and steering would vanish, so a fixed clockwise turn breaks the
    // tie. With 50/50 commanded and only sensors 0 and 7 at 1023, ahead is 1, the forward part
    // drops to 0 and the wheels get +40/-40.
    if (ahead > 0.7 && std::fabs(onLeft - onRight) < 0.1) steer += 40.0;
    left = clampCommand(left * (1.0 - ahead) + steer);
    right = clampCommand(right * (1.0 - ahead) - steer);
  }
  *leftCmd = left;
  *rightCmd = right;
}

void ArenaModel::step(double h) {
  const double k = geometry_.wheelCmPerSUnit;
  for (std::size_t i = 0; i < robots_.size(); ++i) {
    double leftCmd = 0.0;
    double rightCmd = 0.0;
    wheelSpeeds(i, &leftCmd, &rightCmd);
    SimRobot& robot = robots_[i];
    const double vl = leftCmd * k * geometry_.leftWheelGain;    // [cm/s]
    const double vr = rightCmd * k * geometry_.rightWheelGain;  // [cm/s]
    const double v = 0.5 * (vl + vr);
    const double omega = (vr - vl) / geometry_.wheelBaseCm;     // [rad/s], counter-clockwise
    // Using the heading halfway through the step follows an arc more closely than the heading at
    // its start.
    const double mid = robot.headingRad + 0.5 * omega * h;
    robot.xPx += v * std::cos(mid) * h / geometry_.cmPerPx;
    robot.yPx -= v * std::sin(mid) * h / geometry_.cmPerPx;
    robot.headingRad = wrapAngle(robot.headingRad + omega * h);
    // Odometry counts the wheel steps commanded, so it misses a gain mismatch and
    // any push by a wall or neighbour, as a real robot's would.
    robot.odomHeadingRad =
        wrapAngle(robot.odomHeadingRad + (rightCmd - leftCmd) * k / geometry_.wheelBaseCm * h);
    robot.batteryPercent = std::max(0.0, robot.batteryPercent - geometry_.batteryDrainPercentPerS * h);
    if (!robot.commands.backIR) robot.lightOffS += h;
  }
  separateRobots();
  for (SimRobot& robot : robots_) holdInsideWalls(robot);
  // Holding a robot at a wall can press it back into a neighbour, so both corrections run twice.
  // The wall pass comes last: a crowded corner may keep some overlap, but no centre ends up beyond
  // the wall limit.
  separateRobots();
  for (SimRobot& robot : robots_) holdInsideWalls(robot);
  updateContacts();
  timeS_ += h;
}

// A single pass over the pairs, each robot taking half the overlap: centres 18 px apart with 20 px
// bodies move 1 px each. Separating a later pair can push an earlier one together again.
void ArenaModel::separateRobots() {
  const double minDist = 2.0 * radiusPx_;
  const std::size_t n = robots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      SimRobot& a = robots_[i];
      SimRobot& b = robots_[j];
      const double dx = b.xPx - a.xPx;
      const double dy = b.yPx - a.yPx;
      if (std::fabs(dx) >= minDist || std::fabs(dy) >= minDist) continue;
      const double d2 = dx * dx + dy * dy;
      if (d2 >= minDist * minDist) continue;
      const double d = std::sqrt(d2);
      // Coincident centres have no direction; push them apart along x.
      const double ux = d > 1e-9 ? dx / d : 1.0;
      const double uy = d > 1e-9 ? dy / d : 0.0;
      const double push = 0.5 * (minDist - d);
      a.xPx -= ux * push;
      a.yPx -= uy * push;
      b.xPx += ux * push;
      b.yPx += uy * push;
    }
  }
}

void ArenaModel::holdInsideWalls(SimRobot& robot) const {
  robot.xPx = std::max(radiusPx_, std::min(geometry_.widthPx - radiusPx_, robot.xPx));
  robot.yPx = std::max(radiusPx_, std::min(geometry_.heightPx - radiusPx_, robot.yPx));
}

// Counts the start of a touch, not its duration, by comparing with the state kept from the
// previous step. It must run after the position corrections, or passing overlaps would be judged
// instead of final positions.
void ArenaModel::updateContacts() {
  const double r = radiusPx_ + kContactSlackPx;
  for (SimRobot& robot : robots_) {
    const bool touching = robot.xPx <= r || robot.yPx <= r ||
                          robot.xPx >= geometry_.widthPx - r || robot.yPx >= geometry_.heightPx - r;
    if (touching && !robot.touchingWall) ++robot.wallContacts;
    robot.touchingWall = touching;
  }
  const double reach = 2.0 * radiusPx_ + kContactSlackPx;
  const std::size_t n = robots_.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n; ++j) {
      const double dx = robots_[j].xPx - robots_[i].xPx;
      const double dy = robots_[j].yPx - robots_[i].yPx;
      const bool touching =
          std::fabs(dx) <= reach && std::fabs(dy) <= reach && dx * dx + dy * dy <= reach * reach;
      unsigned char& state = pairTouching_[i * n + j];
      if (touching && !state) {
        ++robots_[i].robotContacts;
        ++robots_[j].robotContacts;
        // timeS_ is still the time at the start of this step. If driving began at 5 s, new touches
        // count here from 15 s on.
        if (drivingStartS_ >= 0.0 && timeS_ - drivingStartS_ >= kDrivingContactAfterS) {
          ++robots_[i].robotContactsDriving;
          ++robots_[j].robotContactsDriving;
        }
      }
      state = touching ? 1 : 0;
    }
  }
}

}  // namespace sim
