// The position controller: all of its state as module-level variables, and its
// operations (start and stop, identification, calibration, pose estimation, the
// control cycle, LED fading, status screen and CSV log).
//
// Units: positions and distances are image pixels (x right, y down); angles are
// degrees, headings in [0, 360) with the y difference negated (90 = up the image),
// rotations in [-180, 180]; wheel speeds -100 .. 100; LED levels 0 .. 50.
#pragma once

#include <cstdio>

#include "MyTrackingClient.h"
#include "TargetPoints.h"
#include "Utility.h"

const int kMaxRobots = 100;

// ---- Robot identity and radio-side values ----
extern unsigned int numRobotsToControl;
extern int robotAddress[kMaxRobots];    // address of the robot seen as particle i; 0 = none
extern int initAddress[kMaxRobots];     // addresses in the order the operator typed them
extern unsigned int proxValue[kMaxRobots][8];  // proximity readings, 0 .. 1023
extern unsigned int batteryLevel[kMaxRobots];  // [%]
extern int robTheta[kMaxRobots];        // odometry heading [deg]
extern int robThetaPrev[kMaxRobots];
extern int robThetaDiff[kMaxRobots];
extern int redLed[kMaxRobots];          // LED levels, 0 .. maxLedPower
extern int greenLed[kMaxRobots];
extern int blueLed[kMaxRobots];
extern int lspeed[kMaxRobots];          // last wheel commands, -100 .. 100
extern int rspeed[kMaxRobots];

// ---- Tracking and pose ----
extern MyTrackingClient trackingClient;
extern double pixelToCm;                // [cm/px]
extern double robotDiamPixels;          // [px]
extern double filteredTheta[kMaxRobots];  // heading used by the controller [deg]
extern double angleToTarget;            // bearing to the target of the robot last handled [deg]
extern double rotToTarget[kMaxRobots];  // [deg, -180 .. 180]
extern double rotToTargetPrev[kMaxRobots];
extern double distToTarget[kMaxRobots]; // [px]
extern unsigned char useRobotTheta[kMaxRobots];
extern double estOrientDiff[kMaxRobots];
extern unsigned int estOrientConfCounter[kMaxRobots];

// ---- Targets and progress ----
extern int targetX[kMaxRobots];         // [px]
extern int targetY[kMaxRobots];
extern unsigned char patternIndex[kMaxRobots];
extern unsigned char targetReached[kMaxRobots];
extern unsigned char targetReachedCount;
extern unsigned char targetNotReachedCount[kMaxRobots];
extern unsigned int waypointsReached[kMaxRobots];  // steps taken from a reached target
extern unsigned char allRobsReachDestFirstTime;
extern unsigned char identifyRobotParticlesFlag;
extern unsigned char currPatternSize;   // 0 small, 1 middle, 2 big
extern unsigned char patternState;      // 0 .. 3

// ---- Control law ----
extern int desiredSpeed;
extern double speedFactor;
extern double kRot;
extern double controllerFreq;           // [Hz]

// ---- Tuning constants ----
extern double targetDistThr;            // [px]
extern int maxSpeed;
extern int baseSpeed;
extern double lowSpeedThr;              // [cm] until start converts it to [px]
extern double highSpeedThr;             // [cm] until start converts it to [px]
extern double kRotInit;
extern double rotDiffThr;               // [deg]
extern double lowRotationThr;
extern double estOrientConfNeed;
extern double pixelDistSumThr;          // [px]
extern unsigned char maxLedPower;
extern unsigned int numTargetPoints;    // entries in use in the tables below

// Target k of each pattern size [px] and the LED colour that shows it, filled at
// start from the run's waypoints (TargetPoints.h).
extern int patternXSmall[kMaxTargetPoints];
extern int patternYSmall[kMaxTargetPoints];
extern int patternXMiddle[kMaxTargetPoints];
extern int patternYMiddle[kMaxTargetPoints];
extern int patternXBig[kMaxTargetPoints];
extern int patternYBig[kMaxTargetPoints];
extern LedColour patternColour[kMaxTargetPoints];

// ---- Timers (calendar time, file time, 100-ns ticks) ----
extern SYSTEMTIME currTime;
extern FILETIME currTimeF;
extern ULONGLONG currTime64;
extern SYSTEMTIME nextStepTime;
extern FILETIME nextStepTimeF;
extern ULONGLONG nextStepTime64;
extern SYSTEMTIME controlFreqUpdateTime;
extern FILETIME controlFreqUpdateTimeF;
extern ULONGLONG controlFreqUpdateTime64;
extern SYSTEMTIME changePatternTime;
extern FILETIME changePatternTimeF;
extern ULONGLONG changePatternTime64;

// ---- Receive buffer and log ----
extern char server_reply[2000];
extern int recv_size;
extern unsigned char printToFileFlag;
extern FILE* logFile;

// ---- Operations ----
// 0 once the robots are identified and the scale calibrated; 1 when start gave up
// (tracking server unreachable, a robot count outside 1 .. kMaxRobots, or an
// abandoned identification: run_state::abandoned() / trackingConnectionClosed() then
// say why). A failure has been reported on standard output. The first form runs by
// the given configuration from now on; the second by the one in use (RunConfig.h).
struct RunConfig;
int startPositionController(const RunConfig& config, int* robotAddr, int numRobots);
int startPositionController(int* robotAddr, int numRobots);
// Every controller variable back to its start value (tuning constants and target
// patterns from their one table, the rest zero) and the tracking client reset; the
// run's settings stay. The log's switch is its own (enableDebugToFile /
// disableDebugToFile). Start calls it first; test fixtures call it between tests.
void restoreControllerStartValues();
void stopPositionController();
double computePixelToCmFactor();
int identifyRobotParticles();
// Repeats identifyRobotParticles() until it succeeds; after each failed attempt it
// prints the attempt number and a hint, and q or a shutdown signal between attempts
// abandons it. 0 when identified, 1 when abandoned (run_state::abandoned() is then
// true).
// The next printOnTerminal draws the whole screen again.
int identifyRobotParticlesRetrying();
// The one way a new identification runs while the robots drive, whether the operator
// asked (the space bar) or the control cycle did (identifyRobotParticlesFlag: a robot
// missed five steps in a row). The status screen is drawn at now64 once more, so the
// last state stays readable above the identification's lines; identification is
// repeated until it succeeds (the console is then cleared for the next screen) or is
// abandoned. Clears the cycle's request. 0 when identified, 1 when abandoned.
int runIdentification(unsigned int numRobots, ULONGLONG now64);
void getCenterOfBasic(unsigned int robotIndex);
void getCenterOfAdvanced(unsigned int robotIndex);
// The odometry-aided estimate goes on from this heading, its confidence in the
// camera counted afresh.
void restartHeadingFrom(unsigned int robotIndex, double headingDeg);
// The odometry's heading aligned to the camera's on every stretch of forward driving
// (HeadingAlignment.h), and the centre it places: advances robot i's alignment by
// this cycle's light, odometry and commands, and changes none of the law's pose.
void alignedPoseOf(unsigned int robotIndex, double* xPx, double* yPx, double* headingDeg);
// The law's pose from such a heading.
void getCenterOfAligned(unsigned int robotIndex, double headingDeg);
void getRotationToTargetOf(unsigned int robotIndex);
void getDistanceToTargetOf(unsigned int robotIndex);
void positionControlExec();
void handleRGBLed(int id);
// The fade step of handleRGBLed alone: the levels move, nothing is sent.
void fadeRGBLed(int id);
void printOnTerminal(int id);
// Makes the next printOnTerminal draw even an unchanged screen: call it after
// anything else wrote to the console (diagnostic lines, a clear).
void invalidateStatusScreen();
void enableDebugToFile();
// The same with another file name than "logFile.csv" (the program's --log FILE).
void enableDebugToFileNamed(const char* fileName);
void disableDebugToFile();
void printDebugToFile();
