#include "ControllerTestState.h"

#include "MotionSettings.h"
#include "MotionState.h"
#include "Shutdown.h"
#include "FrameAge.h"
#include "FrameCycle.h"
#include "FrameRateWatch.h"
#include "FrameLoop.h"
#include "RadioCallWatch.h"
#include "RadioLinkMonitor.h"
#include "RunConfig.h"
#include "RunOutputs.h"
#include "RunState.h"
#include "Telemetry.h"
#include "TrackingWait.h"
#include "TargetPoints.h"
#include "TrackingWatchdog.h"

void resetControllerState() {
  disableDebugToFile();
  telemetry::close();
  invalidateStatusScreen();
  fake_radio::reset();
  shutdown_request::clearForTest();
  restoreControllerStartValues();
  useRunConfig(RunConfig{});
  // The tests assert the controller's exact cycle: the camera heading alone, no
  // safety filter, no run-away rule, the fleet's shared step. Tests of the motion
  // features switch them on.
  setHeadingEstimator(HeadingEstimator::Camera);
  setSpacingGuard(false);
  setRunAwayRule(false);
  setProgress(Progress::Fleet);
  printToFileFlag = 0;
  logFile = nullptr;
  run_state::reset();
  run_outputs::reset();
  resetTrackingWatchdog(0);
  setRadioSupervision(RadioSupervision::Reports);
  resetRadioLinkMonitor(0);
  resetFrameRateWatch(0);
  resetFrameAge();
  forgetSentRadioState();
  radio_call_watch::reset();
}

void OneRobotCycleTest::SetUp() {
  ControllerTest::SetUp();
  numRobotsToControl = 1;
  robotAddress[0] = kAddress;
  initAddress[0] = kAddress;
  speedFactor = 0.2;
  patternIndex[0] = 0;
  targetX[0] = 225;
  targetY[0] = 175;
  updateTime(&nextStepTime, &nextStepTimeF, &nextStepTime64);
  setAllRobotStepStarts(nextStepTime64);
  updateTime(&controlFreqUpdateTime, &controlFreqUpdateTimeF, &controlFreqUpdateTime64);
  updateTime(&changePatternTime, &changePatternTimeF, &changePatternTime64);
  resetTrackingWatchdog(changePatternTime64);
  resetRadioLinkMonitor(changePatternTime64);
}

void OneRobotCycleTest::cycleWithData() {
  // With nothing queued, the receive yields -1 and the cycle returns before any step or radio
  // command.
  transport.queueParticle(99, 1.0, 1.0);
  positionControlExec();
}

void OneRobotCycleTest::placeRobot(double x, double y, double heading) {
  trackingClient.xPos[0] = trackingClient.xPosPrev[0] = x;
  trackingClient.yPos[0] = trackingClient.yPosPrev[0] = y;
  trackingClient.estOrient[0] = heading;
}
