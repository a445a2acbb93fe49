// The optional CSV log of the control loop: "logFile.csv", one row per robot for
// every control cycle that received tracking data.
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "PositionController.h"

namespace {
const char kLogFileName[] = "logFile.csv";
}

void enableDebugToFile() { enableDebugToFileNamed(kLogFileName); }

void enableDebugToFileNamed(const char* fileName) {
  // Turning the log on twice would leak the first file and empty it again.
  if (printToFileFlag == 1 && logFile != nullptr) return;
  logFile = std::fopen(fileName, "w");
  if (logFile == nullptr) {
    // An error, so it goes to standard error, away from the status screen.
    std::fprintf(stderr, "Cannot create %s (%s); the CSV log stays off.\n", fileName,
                 std::strerror(errno));
    printToFileFlag = 0;
    return;
  }
  std::fputs("id,robX,robY,robTheta,targetX,targetY,targetDist,rotToTarget,l,r\n", logFile);
  printToFileFlag = 1;
}

void disableDebugToFile() {
  printToFileFlag = 0;
  if (logFile != nullptr) {
    std::fclose(logFile);
    logFile = nullptr;
  }
}

void printDebugToFile() {
  if (logFile == nullptr) return;
  // robTheta is the camera heading estimate (estOrient), not the odometry heading.
  // Rows go through the stream's buffer; they are not flushed one by one.
  for (unsigned int id = 0; id < numRobotsToControl; ++id) {
    std::fprintf(logFile, "%d,%6.2f,%6.2f,%6.2f,%4d,%4d,%7.2f,%6.2f,%+3d,%+3d\n", static_cast<int>(id),
                 trackingClient.xCenter[id], trackingClient.yCenter[id], trackingClient.estOrient[id],
                 targetX[id], targetY[id], distToTarget[id], rotToTarget[id], lspeed[id], rspeed[id]);
  }
}
