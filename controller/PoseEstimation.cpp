// Pose estimation: the robot's heading, its centre half a robot diameter ahead of the
// tracked back light, and the rotation and distance to its current target.
// Robot index i is particle id i of the tracking client.
#include <cmath>
#include <cstdlib>

#include "Angles.h"
#include "HeadingAlignment.h"
#include "IntConversion.h"
#include "PositionController.h"

namespace {

// The tracked light sits half a diameter behind the centre, so the centre lies that
// far ahead along the heading. The y axis of the image points down, hence -pi.
void centerAheadOfLight(unsigned int i, double theta, double* x, double* y) {
  const double r = robotDiamPixels / 2.0;
  *x = trackingClient.xPos[i] + std::cos(theta / 180 * kPi) * r;
  *y = trackingClient.yPos[i] + std::sin(theta / 180 * (-kPi)) * r;
}

void placeCenter(unsigned int i) {
  centerAheadOfLight(i, filteredTheta[i], &trackingClient.xCenter[i], &trackingClient.yCenter[i]);
}

}  // namespace

void getCenterOfBasic(unsigned int robotIndex) {
  filteredTheta[robotIndex] = trackingClient.estOrient[robotIndex];
  placeCenter(robotIndex);
}

void getCenterOfAdvanced(unsigned int robotIndex) {
  const unsigned int i = robotIndex;
  const int id = static_cast<int>(i);

  double orientDiff = trackingClient.estOrient[i] - trackingClient.estOrientPrev[i];
  if (orientDiff < -180) orientDiff += 360;
  if (orientDiff > 180) orientDiff -= 360;
  estOrientDiff[i] = orientDiff;

  robThetaDiff[i] = robTheta[i] - robThetaPrev[i];

  // Driving straight with at least one wheel turning builds confidence in the camera
  // heading, which is only meaningful while the robot actually travels along it.
  const int speedDiff = rspeed[i] - lspeed[i];
  const bool steady = std::abs(speedDiff) < lowRotationThr && (rspeed[i] != 0 || lspeed[i] != 0);
  if (steady) {
    if (estOrientConfCounter[i] < estOrientConfNeed) {
      estOrientConfCounter[i] = estOrientConfCounter[i] + 1;
    } else {
      estOrientConfCounter[i] = static_cast<unsigned int>(truncToInt(estOrientConfNeed, 0, INT_MAX));
    }
  } else {
    estOrientConfCounter[i] = 0;
    trackingClient.resetPixelDistances(id);
  }
  trackingClient.sumPixelDistances(id);

  // Both wheels must turn here (the steadiness test above needs only one).
  const bool trustCamera = estOrientConfCounter[i] >= estOrientConfNeed &&
                           trackingClient.pixelDistSum[i] >= pixelDistSumThr && rspeed[i] != 0 &&
                           lspeed[i] != 0;
  if (trustCamera) {
    useRobotTheta[i] = 0;
    filteredTheta[i] = trackingClient.estOrient[i];
  } else {
    useRobotTheta[i] = 1;
    // Odometry counts whole degrees: the sum is truncated, so the fraction of the
    // heading is dropped at every odometry step. % keeps the dividend's sign.
    int heading = truncToInt(filteredTheta[i] + robThetaDiff[i]) % 360;
    if (heading < 0) heading += 360;
    filteredTheta[i] = heading;
  }
  placeCenter(i);
}

void restartHeadingFrom(unsigned int robotIndex, double headingDeg) {
  filteredTheta[robotIndex] = headingDeg;
  estOrientConfCounter[robotIndex] = 0;
  trackingClient.resetPixelDistances(static_cast<int>(robotIndex));
}

void alignedPoseOf(unsigned int robotIndex, double* xPx, double* yPx, double* headingDeg) {
  const unsigned int i = robotIndex;
  LightSample now;
  now.xPx = trackingClient.xPos[i];
  now.yPx = trackingClient.yPos[i];
  now.odometryDeg = robTheta[i];
  now.left = lspeed[i];
  now.right = rspeed[i];
  *headingDeg = alignedHeadingDeg(i, now, robotDiamPixels / 2.0);
  centerAheadOfLight(i, *headingDeg, xPx, yPx);
}

void getCenterOfAligned(unsigned int robotIndex, double headingDeg) {
  filteredTheta[robotIndex] = headingDeg;
  placeCenter(robotIndex);
}

void getRotationToTargetOf(unsigned int robotIndex) {
  const unsigned int i = robotIndex;
  const double dy = static_cast<double>(targetY[i]) - trackingClient.yCenter[i];
  const double dx = static_cast<double>(targetX[i]) - trackingClient.xCenter[i];
  angleToTarget = imageHeadingDeg(dx, dy);

  double rotation = angleToTarget - filteredTheta[i];
  if (rotation > 180) rotation -= 360;
  if (rotation < -180) rotation += 360;
  rotToTarget[i] = rotation;

  // Near +-180 the rotation flips sign from one cycle to the next when the target is
  // behind the robot; a jump of more than 360 - rotDiffThr degrees is such a flip, and
  // the previous turning direction is kept. The difference is truncated before the
  // comparison, so 310.9 still counts as 310.
  const int jump = truncToInt(rotToTarget[i] - rotToTargetPrev[i]);
  if (std::fabs(static_cast<double>(jump)) > 360 - rotDiffThr) {
    rotToTarget[i] = rotToTargetPrev[i];
  } else {
    rotToTargetPrev[i] = rotToTarget[i];
  }
}

void getDistanceToTargetOf(unsigned int robotIndex) {
  const unsigned int i = robotIndex;
  const double dy = static_cast<double>(targetY[i]) - trackingClient.yCenter[i];
  const double dx = static_cast<double>(targetX[i]) - trackingClient.xCenter[i];
  distToTarget[i] = std::sqrt(dy * dy + dx * dx);
}
