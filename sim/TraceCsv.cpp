/*
 * Formats each robot's state as a CSV row per frame, into the output that open() or attach() sets
 * up with one shared header.
 */
#include "TraceCsv.h"

#include <cmath>

#include "Angles.h"

namespace sim {

namespace {
// Column order must match the format string and arguments in writeFrame().
const char* const kHeader =
    "time_s,frame,address,x_px,y_px,heading_deg,left,right,red,green,blue,back_ir,avoidance\n";
}

TraceCsv::~TraceCsv() { close(); }

bool TraceCsv::open(const std::string& path, std::string* error) {
  return out_.open(path, kHeader, "trace", error);
}

void TraceCsv::attach(std::FILE* stream) { out_.attach(stream, kHeader); }

void TraceCsv::writeFrame(std::uint32_t frame, const ArenaModel& model) {
  // Without a stream the frame is skipped silently, so callers need not check whether tracing is
  // on.
  if (!out_.stream()) return;
  for (const SimRobot& r : model.robots()) {
    std::fprintf(out_.stream(), "%.4f,%u,%d,%.2f,%.2f,%.1f,%d,%d,%d,%d,%d,%d,%d\n", model.timeS(),
                 static_cast<unsigned>(frame), r.address, r.xPx, r.yPx, degreesFromRadians(r.headingRad),
                 r.commands.left, r.commands.right, r.commands.red, r.commands.green,
                 r.commands.blue, r.commands.backIR ? 1 : 0, r.commands.obstacleAvoidance ? 1 : 0);
  }
}

void TraceCsv::close() { out_.close(); }

}  // namespace sim
