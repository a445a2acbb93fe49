// Bringing the controller from its start values to a running state, and closing the
// tracking connection at the end.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "CourseCapacity.h"
#include "CrossingRule.h"
#include "MotionState.h"
#include "FrameRateWatch.h"
#include "NetworkConnection.h"
#include "PatternSlots.h"
#include "SafetyFilter.h"
#include "PositionController.h"
#include "RadioLinkMonitor.h"
#include "RunAwayRule.h"
#include "RobotRecord.h"
#include "RunConfig.h"
#include "RunState.h"
#include "StartAssignment.h"
#include "TrackerConnect.h"
#include "TrackingWait.h"
#include "TrackingWatchdog.h"

namespace {

// A usable scale is positive and finite: the speed thresholds are divided by it.
bool isUsableScale(double factor) { return std::isfinite(factor) && factor > 0.0; }
// The spread start slots, robot by robot toward the nearest ones as a whole (from
// where calibration last saw each robot's light).
std::vector<unsigned int> startSlotsByPosition(unsigned int robots) {
  std::vector<PointPx> at(robots);
  std::vector<unsigned int> spread(robots);
  for (unsigned int i = 0; i < robots; ++i) {
    at[i] = PointPx{trackingClient.xPos[i], trackingClient.yPos[i]};
    spread[i] = startSlotOf(i, robots, numTargetPoints);
  }
  std::vector<PointPx> points(numTargetPoints);
  for (unsigned int k = 0; k < numTargetPoints; ++k) points[k] = PointPx{patternXSmall[k] * 1.0, patternYSmall[k] * 1.0};
  return nearestStartSlots(at, spread, points);
}

}  // namespace

int startPositionController(const RunConfig& config, int* robotAddr, int numRobots) {
  useRunConfig(config);
  return startPositionController(robotAddr, numRobots);
}

int startPositionController(int* robotAddr, int numRobots) {
  restoreControllerStartValues();
  loadRunTargetPoints();
  if (numRobots < 1 || numRobots > kMaxRobots) {
    std::fprintf(stderr, "Cannot control %d robots: the controller handles 1 to %d.\n", numRobots,
                 kMaxRobots);
    return 1;
  }

  if (connectTrackingServer(runConfig().trackerWaitS) != 0) return 1;

  numRobotsToControl = static_cast<unsigned int>(numRobots);
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    robotAddress[i] = robotAddr[i];
    initAddress[i] = robotAddr[i];
  }
  resetRobotRecords(robotAddress, numRobotsToControl);
  ULONGLONG startTime64 = 0;
  updateTime(nullptr, nullptr, &startTime64);
  resetRadioLinkMonitor(startTime64);

  // Calibration needs an identified robot; when it sees no sweep (robot lost from
  // view, or tracked under another id) the robot is identified again and measured
  // again, so the controller never runs without a scale.
  for (;;) {
    if (identifyRobotParticlesRetrying() != 0) return 1;
    pixelToCm = computePixelToCmFactor();
    if (isUsableScale(pixelToCm)) break;
    if (startupInterrupted()) {
      run_state::noteAbandoned();
      return 1;
    }
    std::printf("Calibration found no spinning robot; identifying it again.\n");
    std::fflush(stdout);
  }

  trackingClient.setNumParticles(numRobots);
  trackingClient.setRadiusPixels(robotDiamPixels / 2.0);
  std::printf("radius=%f\n", trackingClient.radiusPixels);

  lowSpeedThr = lowSpeedThr / pixelToCm;
  highSpeedThr = highSpeedThr / pixelToCm;
  std::printf("low speed thr=%f\n", lowSpeedThr);
  std::printf("high speed thr=%f\n", highSpeedThr);

  speedFactor = static_cast<double>(maxSpeed - baseSpeed) / (highSpeedThr - lowSpeedThr);
  std::printf("speed factor = %f\n", speedFactor);

  // Whether the robots fit the course at the safety filter's spacing; they are
  // driven in any case, the filter keeping them that far apart.
  // Where the course's legs cross, one robot at a time: the zone reaches a diameter
  // beyond the safety spacing.
  if (spacingGuardEnabled()) {
    SafetyFrame frame;
    frame.robotDiameterPx = robotDiamPixels;
    const double spacing = safetySpacingPx(frame, SafetyTuning{}.assumedCentreSdPx);
    noteCourseCapacity(numRobotsToControl, runWaypoints(), spacing);
    if (!capacityLine().empty()) std::printf("%s\n", capacityLine().c_str());
    setCrossings(legCrossings(runWaypoints()), robotDiamPixels + spacing);
  }

  // More robots than corners: one slot each on the path, the robots spread over them,
  // each toward the spread slot that keeps the start paths from crossing.
  const bool slots = usePatternSlots(numRobotsToControl);
  const std::vector<unsigned int> startSlots = slots ? startSlotsByPosition(numRobotsToControl) : std::vector<unsigned int>{};
  for (unsigned int i = 0; i < numRobotsToControl; i++) {
    targetReached[i] = 0;
    // Robot i starts toward corner i.
    patternIndex[i] = static_cast<unsigned char>(slots ? startSlots[i] : i % numTargetPoints);
    targetX[i] = patternXSmall[patternIndex[i]];
    targetY[i] = patternYSmall[patternIndex[i]];
  }

  updateTime(&nextStepTime, &nextStepTimeF, &nextStepTime64);
  setAllRobotStepStarts(nextStepTime64);
  updateTime(&controlFreqUpdateTime, &controlFreqUpdateTimeF, &controlFreqUpdateTime64);
  updateTime(&changePatternTime, &changePatternTimeF, &changePatternTime64);
  setReleaseStart(changePatternTime64);
  resetRunAwayRule();
  // Identification and calibration have just seen the robot.
  resetTrackingWatchdog(changePatternTime64);
  resetFrameRateWatch(changePatternTime64);

  std::fflush(stdout);
  clearTerminal();
  return 0;
}

void stopPositionController() { CloseTCPConnection(); }
