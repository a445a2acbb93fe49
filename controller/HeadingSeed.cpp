#include "HeadingSeed.h"

#include <cmath>

#include "Angles.h"
#include "HeadingAlignment.h"
#include "MotionSettings.h"
#include "MotionState.h"
#include "PoseEstimator.h"
#include "PositionController.h"
#include "RobotRadio.h"
#include "RobotRecord.h"

namespace {

const double kCircleRatio = 1.5;         // largest ratio of the two extents of a full circle
const double kMinTurnDeg = 180.0;        // a spin check needs at least this much turn
const double kAgreeLow = 0.8;
const double kAgreeHigh = 1.25;

SpinCentre& centreOf(unsigned int i) { return robotRecord(i).seed.centre; }
SpinCheck& checkOf(unsigned int i) { return robotRecord(i).seed.check; }

}  // namespace

void noteSpinCentre(unsigned int i, double xMin, double xMax, double yMin, double yMax) {
  if (i >= static_cast<unsigned int>(kMaxRobots)) return;
  const double w = xMax - xMin;
  const double h = yMax - yMin;
  SpinCentre& c = centreOf(i);
  c.known = w > 0.0 && h > 0.0 && w < kCircleRatio * h && h < kCircleRatio * w;
  c.x = (xMin + xMax) / 2.0;
  c.y = (yMin + yMax) / 2.0;
}

void beginSpinCheck() {
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) checkOf(i) = SpinCheck{};
}

void recordSpinSample(unsigned int i, double xPx, double yPx, int odomDeg, ULONGLONG now64) {
  if (i >= static_cast<unsigned int>(kMaxRobots) || !centreOf(i).known) return;
  SpinCheck& c = checkOf(i);
  const double angle = imageHeadingDeg(xPx - centreOf(i).x, yPx - centreOf(i).y);
  if (c.started) {
    c.cameraTurn += wrap180(angle - c.lastAngle);
    c.odomTurn += wrap180(static_cast<double>(odomDeg - c.lastOdom));
  } else {
    c.started = true;
    c.first64 = now64;
  }
  c.lastAngle = angle;
  c.lastOdom = odomDeg;
  c.last64 = now64;
}

bool odometryTurnAgrees(double cameraTurnDeg, double odometryTurnDeg) {
  if (std::fabs(cameraTurnDeg) < kMinTurnDeg) return false;
  const double ratio = odometryTurnDeg / cameraTurnDeg;
  return ratio >= kAgreeLow && ratio <= kAgreeHigh;
}

void finishSpinCheck(unsigned int numRobots) {
  for (unsigned int i = 0; i < numRobots && i < static_cast<unsigned int>(kMaxRobots); ++i) {
    const SpinCheck& c = checkOf(i);
    if (!c.started) continue;  // no centre: nothing to judge by, the odometry keeps its standing
    setOdometryAgrees(i, odometryTurnAgrees(c.cameraTurn, c.odomTurn));
    const double seconds = ticksToSeconds(c.last64 - c.first64);
    if (seconds > 0.0) setSpinRateDegPerS(i, c.cameraTurn / seconds);
  }
}

void seedHeadings(unsigned int numRobots) {
  if (!poseEstimator().readsOdometry()) return;
  for (unsigned int i = 0; i < numRobots && i < static_cast<unsigned int>(kMaxRobots); ++i) {
    const SpinCentre& c = centreOf(i);
    const double x = trackingClient.xPos[i];
    const double y = trackingClient.yPos[i];
    // The light sits behind the centre, so the robot points from the light to the
    // centre; while it spins counter-clockwise the light moves 90 deg to the left of that.
    const double heading = c.known ? imageHeadingDeg(c.x - x, c.y - y) : wrap360(trackingClient.estOrient[i] + 90.0);
    poseEstimator().restartHeading(i, heading);
    const int odom = getOdomTheta(robotAddress[i]);
    robTheta[i] = odom;
    robThetaPrev[i] = odom;
    LightSample light;
    light.xPx = x;
    light.yPx = y;
    light.odometryDeg = odom;
    startHeadingAlignment(i, heading, light, c.known, c.x, c.y);
  }
}
