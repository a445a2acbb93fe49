// The optional CSV log of the control loop: "logFile.csv", one row per robot for
// every control cycle that received tracking data. A write error closes the log with
// one line on standard error, cut back to its last whole row; the robot's control
// goes on (RunOutputs.h). The rows are written from the control loop, so a FIFO,
// which could make it wait for a reader, is refused.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "MotionState.h"
#include "OutputFile.h"
#include "PositionController.h"
#include "RunOutputs.h"
#include "WholeRows.h"

namespace {
const char kLogFileName[] = "logFile.csv";
// The open log's name, for the message of a write error.
std::string logFileName;

// Closes the log after a failed write or flush, saying so once.
void closeAfterWriteError(int errorNumber) {
  run_outputs::reportWriteError("CSV log", logFileName.c_str(), errorNumber);
  std::fclose(logFile);  // what it could not write is lost either way
  logFile = nullptr;
  cutToWholeRows(logFileName);
  printToFileFlag = 0;
}
}  // namespace

void enableDebugToFile() { enableDebugToFileNamed(kLogFileName); }

void enableDebugToFileNamed(const char* fileName) {
  // Turning the log on twice would leak the first file and empty it again.
  if (printToFileFlag == 1 && logFile != nullptr) return;
  if (output_file::isFifo(fileName)) {
    std::fprintf(stderr,
                 "Cannot write the CSV log %s: it is a FIFO, which the control loop would have to wait on "
                 "(--telemetry can write to one); the run ends.\n",
                 fileName);
    printToFileFlag = 0;
    return;
  }
  logFile = std::fopen(fileName, "w");
  if (logFile == nullptr) {
    // An error, so it goes to standard error, away from the status screen.
    std::fprintf(stderr, "Cannot create the CSV log %s (%s); the run ends.\n", fileName,
                 std::strerror(errno));
    printToFileFlag = 0;
    return;
  }
  logFileName = fileName;
  printToFileFlag = 1;
  if (std::fputs("id,robX,robY,robTheta,targetX,targetY,targetDist,rotToTarget,l,r\n", logFile) < 0) {
    closeAfterWriteError(errno);
  }
}

void disableDebugToFile() {
  printToFileFlag = 0;
  if (logFile == nullptr) return;
  // The rows still in the stream's buffer are written here: a full disk may show
  // only now.
  const bool flushed = std::fflush(logFile) == 0;
  const int flushError = errno;
  const bool closed = std::fclose(logFile) == 0;
  const int closeError = errno;
  logFile = nullptr;
  if (!flushed || !closed) {
    run_outputs::reportWriteError("CSV log", logFileName.c_str(), flushed ? closeError : flushError);
    cutToWholeRows(logFileName);
  }
}

void printDebugToFile() {
  if (logFile == nullptr) return;
  // robTheta is the heading the control law steered by (or, with --log-heading
  // camera, the camera estimate), never the raw odometry heading.
  // Rows go through the stream's buffer; they are not flushed one by one, so a full
  // disk shows at the write that empties the buffer.
  for (unsigned int id = 0; id < numRobotsToControl; ++id) {
    if (std::fprintf(logFile, "%d,%6.2f,%6.2f,%6.2f,%4d,%4d,%7.2f,%6.2f,%+3d,%+3d\n", static_cast<int>(id),
                     trackingClient.xCenter[id], trackingClient.yCenter[id], shownHeading(id),
                     targetX[id], targetY[id], distToTarget[id], rotToTarget[id], lspeed[id],
                     rspeed[id]) < 0) {
      closeAfterWriteError(errno);
      return;
    }
  }
}
