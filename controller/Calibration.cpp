// Image scale from the robot's size: all robots spin on the spot for 2.5 s, and the
// x sweep of the tracked back light (which sits half a diameter behind the centre,
// so it circles with the robot's radius) is taken as the robot's diameter in pixels.
#include <cmath>
#include <cstdio>

#include "CameraDelay.h"
#include "HeadingSeed.h"
#include "MotionSettings.h"
#include "PoseEstimator.h"
#include "PhaseSteps.h"
#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RobotRadio.h"
#include "RobotStop.h"
#include "SpinSweep.h"
#include "TrackingWait.h"

namespace {

const ULONGLONG kSpinMs = 2500;
// x sweep [px] a particle must exceed during the spin for its sweep to be taken as
// the robot's diameter. Below it the particle barely moved, and its sweep says
// nothing about the robot's size.
const double kCalibrationSweepPx = 5.0;
const double kRobotDiameterCm = 4.5;

}  // namespace

double computePixelToCmFactor() {
  // The y extent is only reported beside the x one; x alone sets the scale.
  SpinExtent xExtent[kMaxRobots];
  SpinExtent yExtent[kMaxRobots];
  unsigned int delaySerial[kMaxRobots] = {};

  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    xExtent[i].reset();
    yExtent[i].reset();
    ULONGLONG command64 = 0;
    updateTime(nullptr, nullptr, &command64);
    beginSpinMeasurement(i, command64, trackingClient.xPos[i], trackingClient.yPos[i]);
    delaySerial[i] = trackingClient.reportSerial[i];
    setLeftSpeed(robotAddress[i], kSpinLeftSpeed);
    setRightSpeed(robotAddress[i], kSpinRightSpeed);
    turnOnBackIR(robotAddress[i]);
  }
  // Confirmed only once every robot has its command: waiting robot by robot, without
  // reading the tracking, let twenty robots' first lights go unseen for so long that
  // the camera's delay read four times too long.
  for (unsigned int i = 0; i < numRobotsToControl; i++) waitForUpdateChecked(robotAddress[i]);

  // With the odometry-aided heading, the spin also checks the odometry against the
  // camera; the camera heading alone reads no odometry here.
  const bool checkOdometry = poseEstimator().readsOdometry();
  if (checkOdometry) beginSpinCheck();
  phase_steps::show("Calibrating: every robot spinning");
  const bool completed = runTimedPhase(kSpinMs, [&] {
    ULONGLONG now64 = 0;
    updateTime(nullptr, nullptr, &now64);
    for (unsigned int i = 0; i < numRobotsToControl; i++) {
      xExtent[i].record(trackingClient.xPos[i]);
      yExtent[i].record(trackingClient.yPos[i]);
      if (trackingClient.reportSerial[i] != delaySerial[i]) {
        delaySerial[i] = trackingClient.reportSerial[i];
        recordSpinLight(i, trackingClient.xPos[i], trackingClient.yPos[i], now64);
      }
      if (checkOdometry) {
        recordSpinSample(i, trackingClient.xPos[i], trackingClient.yPos[i], getOdomTheta(robotAddress[i]), now64);
      }
    }
  });

  ULONGLONG stopped64 = 0;
  updateTime(nullptr, nullptr, &stopped64);
  stopAllRobotWheels();
  if (!completed) return 0.0;
  if (checkOdometry) {
    finishSpinCheck(numRobotsToControl);
    for (unsigned int i = 0; i < numRobotsToControl; i++) {
      noteSpinCentre(i, xExtent[i].min(), xExtent[i].max(), yExtent[i].min(), yExtent[i].max());
    }
    seedHeadings(numRobotsToControl);
  }

  // The lowest qualifying slot is measured.
  unsigned int chosen = numRobotsToControl;
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    if (xExtent[i].sweptMoreThan(kCalibrationSweepPx)) {
      chosen = i;
      break;
    }
  }
  // Without a sweep there is no diameter. Report 0 (no scale) rather than divide by
  // an undefined value: start divides the speed thresholds by this factor and pose
  // estimation steps half a diameter from the light, so it identifies and calibrates
  // again instead.
  if (chosen == numRobotsToControl || !std::isfinite(xExtent[chosen].sweep())) {
    std::printf("calibration: no particle swept more than %.0f pixels during the spin\n", kCalibrationSweepPx);
    std::fflush(stdout);
    return 0.0;
  }

  std::printf("delta x = %f\n", xExtent[chosen].sweep());
  std::printf("delta y = %f\n", yExtent[chosen].sweep());
  robotDiamPixels = xExtent[chosen].sweep();
  const SpinFindings spin = finishSpinMeasurement(numRobotsToControl, stopped64);
  noteSpinFindings(spin.delayMs, spin.lightRadiusPx);
  if (poseEstimator().readsSpinFindings()) {
    if (spin.delayMs >= 0.0) std::printf("camera delay = %.0f ms\n", spin.delayMs);
    if (spin.lightRadiusPx > 0.0) std::printf("light radius = %.1f px\n", spin.lightRadiusPx);
  }
  std::printf("pixel to cm factor = %f\n", kRobotDiameterCm / robotDiamPixels);
  std::fflush(stdout);
  return kRobotDiameterCm / robotDiamPixels;
}
