#include "ControllerTestState.h"

#include <algorithm>
#include <cstring>

#include "Shutdown.h"
#include "RadioLinkMonitor.h"
#include "TrackingWait.h"
#include "TrackingWatchdog.h"

namespace {

template <typename T, std::size_t N>
void zero(T (&table)[N]) {
  std::fill(std::begin(table), std::end(table), T{});
}

void resetTrackingClient() {
  MyTrackingClient& c = trackingClient;
  c.mParticleMessagesCount = 0;
  c.mFrameNumber = 0;
  c.numOfParticles = 0;
  zero(c.xPos);
  zero(c.yPos);
  zero(c.xPosPrev);
  zero(c.yPosPrev);
  zero(c.estOrient);
  zero(c.estOrientPrev);
  zero(c.xCenter);
  zero(c.yCenter);
  c.radiusPixels = 0;
  for (auto& ring : c.pixelDist) zero(ring);
  zero(c.pixelDistIndex);
  zero(c.pixelDistSum);
  c.pixelDistTemp = 0;
  c.currentParticle = 0;
  zero(c.packetCount);
  zero(c.reportSerial);
}

}  // namespace

void resetControllerState() {
  disableDebugToFile();
  invalidateStatusScreen();
  fake_radio::reset();
  shutdown_request::clearForTest();

  numRobotsToControl = 0;
  zero(robotAddress);
  zero(initAddress);
  for (auto& row : proxValue) zero(row);
  zero(batteryLevel);
  zero(robTheta);
  zero(robThetaPrev);
  zero(robThetaDiff);
  zero(redLed);
  zero(greenLed);
  zero(blueLed);
  zero(lspeed);
  zero(rspeed);

  resetTrackingClient();
  pixelToCm = 0;
  robotDiamPixels = 0;
  zero(filteredTheta);
  angleToTarget = 0;
  zero(rotToTarget);
  zero(rotToTargetPrev);
  zero(distToTarget);
  zero(useRobotTheta);
  zero(estOrientDiff);
  zero(estOrientConfCounter);

  zero(targetX);
  zero(targetY);
  zero(patternIndex);
  zero(targetReached);
  targetReachedCount = 0;
  zero(targetNotReachedCount);
  allRobsReachDestFirstTime = 0;
  identifyRobotParticlesFlag = 0;
  currPatternSize = 0;
  patternState = 0;

  desiredSpeed = 0;
  speedFactor = 0;
  kRot = 0.15;
  controllerFreq = 0;

  targetDistThr = 55.0;
  maxSpeed = 50;
  baseSpeed = 20;
  lowSpeedThr = 0.0;
  highSpeedThr = 100.0;
  kRotInit = 0.1;
  rotDiffThr = 50.0;
  lowRotationThr = 20.0;
  estOrientConfNeed = 5.0;
  pixelDistSumThr = 10.0;
  maxLedPower = 50;
  numTargetPoints = 4;

  const int xs[4] = {225, 425, 425, 225};
  const int ys[4] = {175, 175, 325, 325};
  for (int k = 0; k < 4; ++k) {
    patternXSmall[k] = patternXMiddle[k] = patternXBig[k] = xs[k];
    patternYSmall[k] = patternYMiddle[k] = patternYBig[k] = ys[k];
  }

  currTime = nextStepTime = controlFreqUpdateTime = changePatternTime = SYSTEMTIME{};
  currTimeF = nextStepTimeF = controlFreqUpdateTimeF = changePatternTimeF = FILETIME{};
  currTime64 = nextStepTime64 = controlFreqUpdateTime64 = changePatternTime64 = 0;

  std::memset(server_reply, 0, sizeof server_reply);
  recv_size = 0;
  printToFileFlag = 0;
  logFile = nullptr;
  trackingConnectionClosed = 0;
  controllerAbandoned = 0;
  trackingWaitFlag = 1;
  trackingServerPort = 3000;
  resetTrackingWatchdog(0);
  resetRadioLinkMonitor(0);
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
  updateTime(&controlFreqUpdateTime, &controlFreqUpdateTimeF, &controlFreqUpdateTime64);
  updateTime(&changePatternTime, &changePatternTimeF, &changePatternTime64);
  resetTrackingWatchdog(changePatternTime64);
  resetRadioLinkMonitor(changePatternTime64);
}

void OneRobotCycleTest::cycleWithData() {
  transport.queueParticle(99, 1.0, 1.0);
  positionControlExec();
}

void OneRobotCycleTest::placeRobot(double x, double y, double heading) {
  trackingClient.xPos[0] = trackingClient.xPosPrev[0] = x;
  trackingClient.yPos[0] = trackingClient.yPosPrev[0] = y;
  trackingClient.estOrient[0] = heading;
}
