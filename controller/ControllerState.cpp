// Definitions and start values of the controller's module-level state.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "MotionState.h"
#include "PoseEstimator.h"
#include "PositionController.h"
#include "RobotRecord.h"
#include "CourseCapacity.h"
#include "CrossingRule.h"
#include "TargetPoints.h"
#include "RemoteStop.h"

// Holds the controller's working state as plain globals that other code uses directly, and puts
// them back to their start values on request. The tables sized kMaxRobots run in parallel: one
// index means one robot across them. Tuning values come from a single constant struct, read both
// at start-up and by restoreControllerStartValues. A variable added here keeps its old value
// across a restore unless that function resets it as well.
unsigned int numRobotsToControl = 0;
int robotAddress[kMaxRobots];
int initAddress[kMaxRobots];
unsigned int proxValue[kMaxRobots][8];
unsigned int batteryLevel[kMaxRobots];
int robTheta[kMaxRobots];
int robThetaPrev[kMaxRobots];
int robThetaDiff[kMaxRobots];
int redLed[kMaxRobots];
int greenLed[kMaxRobots];
int blueLed[kMaxRobots];
int lspeed[kMaxRobots];
int rspeed[kMaxRobots];

// Constructed during static initialisation, before main runs; its tables start
// zero-filled.
MyTrackingClient trackingClient;
double pixelToCm = 0;
double robotDiamPixels = 0;
double filteredTheta[kMaxRobots];
double angleToTarget = 0;
double rotToTarget[kMaxRobots];
double rotToTargetPrev[kMaxRobots];
double distToTarget[kMaxRobots];
unsigned char useRobotTheta[kMaxRobots];
double estOrientDiff[kMaxRobots];
unsigned int estOrientConfCounter[kMaxRobots];

int targetX[kMaxRobots];
int targetY[kMaxRobots];
unsigned char patternIndex[kMaxRobots];
unsigned char targetReached[kMaxRobots];
unsigned char targetReachedCount = 0;
unsigned char targetNotReachedCount[kMaxRobots];
unsigned int waypointsReached[kMaxRobots];
unsigned char allRobsReachDestFirstTime = 0;
unsigned char identifyRobotParticlesFlag = 0;
unsigned char currPatternSize = 0;
unsigned char patternState = 0;

namespace {

// The tuning constants as the program starts: the one place they are written (the
// target patterns start from the default waypoints, TargetPoints.h). The variables below start from it and restoreControllerStartValues
// goes back to it, so neither the program nor a test can drift from these values.
struct StartValues {
  double kRot = 0.15;  // overwritten before every use
  double targetDistThr = kDefaultReachPx;  // [px]
  int maxSpeed = 50;
  int baseSpeed = 20;
  double lowSpeedThr = 0.0;       // [cm], converted to [px] at start
  double highSpeedThr = 100.0;    // [cm], converted to [px] at start
  double kRotInit = 0.1;
  double rotDiffThr = 50.0;       // [deg]
  double lowRotationThr = 20.0;
  double estOrientConfNeed = 5.0;
  double pixelDistSumThr = 10.0;  // [px]
  unsigned char maxLedPower = 50;
};
// A const object without an initialiser compiles only because every field above has a default, so
// a new field needs one too. Variables in a file are initialised from top to bottom: this must
// stay above those that copy from it.
const StartValues kStart;

}  // namespace

int desiredSpeed = 0;
double speedFactor = 0;
double kRot = kStart.kRot;
double controllerFreq = 0;

double targetDistThr = kStart.targetDistThr;
int maxSpeed = kStart.maxSpeed;
int baseSpeed = kStart.baseSpeed;
double lowSpeedThr = kStart.lowSpeedThr;
double highSpeedThr = kStart.highSpeedThr;
double kRotInit = kStart.kRotInit;
double rotDiffThr = kStart.rotDiffThr;
double lowRotationThr = kStart.lowRotationThr;
double estOrientConfNeed = kStart.estOrientConfNeed;
double pixelDistSumThr = kStart.pixelDistSumThr;
unsigned char maxLedPower = kStart.maxLedPower;
unsigned int numTargetPoints = 0;

// A waypoint is spread over these tables at one index: the view pairs patternXSmall[k] and
// patternYSmall[k] with patternColour[k], up to numTargetPoints.
int patternXSmall[kMaxTargetPoints];
int patternYSmall[kMaxTargetPoints];
int patternXMiddle[kMaxTargetPoints];
int patternYMiddle[kMaxTargetPoints];
int patternXBig[kMaxTargetPoints];
int patternYBig[kMaxTargetPoints];
LedColour patternColour[kMaxTargetPoints];

SYSTEMTIME currTime;
FILETIME currTimeF;
// Counts 100-ns ticks. Zero doubles as a mark: controller_view::publish takes no snapshot while
// this is 0.
ULONGLONG currTime64 = 0;
SYSTEMTIME nextStepTime;
FILETIME nextStepTimeF;
ULONGLONG nextStepTime64 = 0;
SYSTEMTIME controlFreqUpdateTime;
FILETIME controlFreqUpdateTimeF;
ULONGLONG controlFreqUpdateTime64 = 0;
SYSTEMTIME changePatternTime;
FILETIME changePatternTimeF;
ULONGLONG changePatternTime64 = 0;

char server_reply[2000];
int recv_size = 0;
unsigned char printToFileFlag = 0;
FILE* logFile = nullptr;

namespace {
// The patterns and numTargetPoints start as the default waypoints, before main runs.
[[maybe_unused]] const bool kDefaultPatternsLoaded = (loadTargetPoints(defaultWaypoints()), true);
}  // namespace


namespace {
// Taking the array by reference lets the compiler deduce its length; a plain pointer does not
// compile here.
template <typename T, std::size_t N>
void zero(T (&table)[N]) {
  std::fill(std::begin(table), std::end(table), T{});
}
}  // namespace

void restoreControllerStartValues() {
  numRobotsToControl = 0;
  remote_stop::reset();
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

  trackingClient.reset();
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
  zero(waypointsReached);
  allRobsReachDestFirstTime = 0;
  identifyRobotParticlesFlag = 0;
  currPatternSize = 0;
  patternState = 0;

  desiredSpeed = 0;
  speedFactor = 0;
  kRot = kStart.kRot;
  controllerFreq = 0;

  targetDistThr = kStart.targetDistThr;
  maxSpeed = kStart.maxSpeed;
  baseSpeed = kStart.baseSpeed;
  lowSpeedThr = kStart.lowSpeedThr;
  highSpeedThr = kStart.highSpeedThr;
  kRotInit = kStart.kRotInit;
  rotDiffThr = kStart.rotDiffThr;
  lowRotationThr = kStart.lowRotationThr;
  estOrientConfNeed = kStart.estOrientConfNeed;
  pixelDistSumThr = kStart.pixelDistSumThr;
  maxLedPower = kStart.maxLedPower;
  loadTargetPoints(defaultWaypoints());
  resetRobotRecords(nullptr, 0);
  resetPoseEstimates();
  resetReleaseStart();
  resetCourseCapacity();
  resetCrossings();

  currTime = nextStepTime = controlFreqUpdateTime = changePatternTime = SYSTEMTIME{};
  currTimeF = nextStepTimeF = controlFreqUpdateTimeF = changePatternTimeF = FILETIME{};
  currTime64 = nextStepTime64 = controlFreqUpdateTime64 = changePatternTime64 = 0;

  std::memset(server_reply, 0, sizeof server_reply);
  recv_size = 0;
}
