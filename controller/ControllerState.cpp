// Definitions and start values of the controller's module-level state.
#include "PositionController.h"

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
unsigned char allRobsReachDestFirstTime = 0;
unsigned char identifyRobotParticlesFlag = 0;
unsigned char currPatternSize = 0;
unsigned char patternState = 0;

int desiredSpeed = 0;
double speedFactor = 0;
double kRot = 0.15;  // overwritten before every use
double controllerFreq = 0;

double targetDistThr = 55.0;    // [px]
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
unsigned int numTargetPoints = 4;

// All three sizes hold the same 200 x 150 px rectangle.
int patternXSmall[4] = {225, 425, 425, 225};
int patternYSmall[4] = {175, 175, 325, 325};
int patternXMiddle[4] = {225, 425, 425, 225};
int patternYMiddle[4] = {175, 175, 325, 325};
int patternXBig[4] = {225, 425, 425, 225};
int patternYBig[4] = {175, 175, 325, 325};

SYSTEMTIME currTime;
FILETIME currTimeF;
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

unsigned char trackingConnectionClosed = 0;
unsigned char controllerAbandoned = 0;
