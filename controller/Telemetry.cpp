#include "Telemetry.h"

#include <cstdio>

#include "BackgroundWriter.h"
#include "PositionController.h"
#include "RobotRecord.h"

namespace telemetry {

const char kHeader[] =
    "time_s,utc,frame,address,particle,state,x_px,y_px,heading_deg,heading_source,target,target_x_px,"
    "target_y_px,dist_px,rot_deg,left,right,red,green,blue,uncertainty_px";

namespace {

// A row is under 200 bytes; 1 MiB holds 5000 and more, over a second of 100
// robots at 30 frames a second, against the writer's 50 ms turns.
const std::size_t kBufferBytes = 1 << 20;
const std::size_t kRowBytes = 256;

BackgroundWriter writer("telemetry file", kBufferBytes);
ULONGLONG startTicks = 0;
// The rows of one cycle, handed to the writer at once.
char cycleRows[kMaxRobots * kRowBytes];

int formatInto(char* out, std::size_t size, const RobotBelief& b, double timeS, const SYSTEMTIME& utc) {
  const int n = std::snprintf(
      out, size,
      "%.3f,%04u-%02u-%02uT%02u:%02u:%02u.%03uZ,%d,%d,%d,%s,%.2f,%.2f,%.2f,%s,%d,%d,%d,%.2f,%.2f,%d,%d,%d,%d,%d,%.2f\n",
      timeS, utc.wYear, utc.wMonth, utc.wDay, utc.wHour, utc.wMinute, utc.wSecond, utc.wMilliseconds, b.frame,
      b.address, b.particle, robotStateName(b.state), b.xPx, b.yPx, b.headingDeg,
      b.headingFromOdometry ? "odometry" : "camera", b.target, b.targetXPx, b.targetYPx, b.distPx, b.rotDeg, b.left,
      b.right, b.red, b.green, b.blue, b.uncertaintyPx);
  // A row cut short by the buffer (numbers beyond any real value) is left out.
  return (n > 0 && static_cast<std::size_t>(n) < size) ? n : 0;
}

}  // namespace

bool open(const char* path, ULONGLONG start64) {
  std::string error;
  if (!writer.open(path, std::string(kHeader) + "\n", &error)) {
    std::fprintf(stderr, "%s; the run ends.\n", error.c_str());
    return false;
  }
  startTicks = start64;
  for (unsigned int i = 0; i < static_cast<unsigned int>(kMaxRobots); ++i) robotRecord(i).telemetryRowSerial = 0;
  return true;
}

bool on() { return writer.isOpen() && !writer.failed(); }

void writeCycle(ULONGLONG now64, const SYSTEMTIME& utc) {
  if (!on()) return;
  const double timeS = ticksToSeconds(now64 - startTicks);
  std::size_t used = 0;
  unsigned int rows = 0;
  for (unsigned int i = 0; i < numRobotsToControl; ++i) {
    const RobotBelief b = describeRobot(i, now64);
    unsigned int& rowSerial = robotRecord(i).telemetryRowSerial;
    if (b.reportSerial == rowSerial) continue;
    rowSerial = b.reportSerial;
    used += static_cast<std::size_t>(formatInto(cycleRows + used, kRowBytes, b, timeS, utc));
    ++rows;
  }
  if (rows > 0) writer.append(cycleRows, used, rows);
}

void close() {
  if (!writer.isOpen()) return;
  writer.close();
  if (writer.dropped() > 0) {
    std::printf("\r\nTelemetry: %llu rows dropped (the disk did not keep up).\n",
                static_cast<unsigned long long>(writer.dropped()));
  }
}

std::uint64_t droppedRows() { return writer.dropped(); }

std::string formatRow(const RobotBelief& b, double timeS, const SYSTEMTIME& utc) {
  char row[kRowBytes];
  const int n = formatInto(row, sizeof row, b, timeS, utc);
  return std::string(row, static_cast<std::size_t>(n));
}

}  // namespace telemetry
