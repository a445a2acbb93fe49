// Image scale from the robot's size: all robots spin on the spot for 2.5 s, and the
// x sweep of the tracked back light (which sits half a diameter behind the centre,
// so it circles with the robot's radius) is taken as the robot's diameter in pixels.
#include <cmath>
#include <cstdio>

#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RobotStop.h"
#include "TrackingWait.h"

namespace {

const ULONGLONG kSpinMs = 2500;
const double kMinSweepPx = 5.0;        // x sweep a measured particle must exceed
const double kRobotDiameterCm = 4.5;
const double kNoMin = 2000.0;          // start of the smallest-coordinate search [px]

}  // namespace

double computePixelToCmFactor() {
  double xMin[kMaxRobots];
  double yMin[kMaxRobots];
  double xMax[kMaxRobots];
  double yMax[kMaxRobots];

  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    xMin[i] = kNoMin;
    yMin[i] = kNoMin;
    xMax[i] = 0.0;
    yMax[i] = 0.0;
    setLeftSpeed(robotAddress[i], -20);
    setRightSpeed(robotAddress[i], 20);
    turnOnBackIR(robotAddress[i]);
    waitForUpdateChecked(robotAddress[i]);
  }

  const bool completed = runTimedPhase(kSpinMs, [&] {
    for (unsigned int i = 0; i < numRobotsToControl; i++) {
      const double x = trackingClient.xPos[i];
      const double y = trackingClient.yPos[i];
      // 0 is a coordinate never reported; it must not lower the minima.
      if (xMin[i] > x && x > 0) xMin[i] = x;
      if (x > xMax[i]) xMax[i] = x;
      if (yMin[i] > y && y > 0) yMin[i] = y;
      if (y > yMax[i]) yMax[i] = y;
    }
  });

  stopAllRobotWheels();
  if (!completed) return 0.0;

  // The lowest qualifying slot is measured.
  unsigned int chosen = numRobotsToControl;
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    if (xMax[i] - xMin[i] > kMinSweepPx) {
      chosen = i;
      break;
    }
  }
  // Without a sweep there is no diameter. Report 0 (no scale) rather than divide by
  // an undefined value: start divides the speed thresholds by this factor and pose
  // estimation steps half a diameter from the light, so it identifies and calibrates
  // again instead.
  if (chosen == numRobotsToControl || !std::isfinite(xMax[chosen] - xMin[chosen])) {
    std::printf("calibration: no particle swept more than %.0f pixels during the spin\n", kMinSweepPx);
    std::fflush(stdout);
    return 0.0;
  }

  const double xMaxFinal = xMax[chosen];
  const double xMinFinal = xMin[chosen];
  const double yMaxFinal = yMax[chosen];
  const double yMinFinal = yMin[chosen];

  std::printf("delta x = %f\n", xMaxFinal - xMinFinal);
  std::printf("delta y = %f\n", yMaxFinal - yMinFinal);
  robotDiamPixels = xMaxFinal - xMinFinal;
  std::printf("pixel to cm factor = %f\n", kRobotDiameterCm / robotDiamPixels);
  std::fflush(stdout);
  return kRobotDiameterCm / robotDiamPixels;
}
