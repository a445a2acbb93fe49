#include "TraceCsv.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace sim {

namespace {
const char* const kHeader =
    "time_s,frame,address,x_px,y_px,heading_deg,left,right,red,green,blue,back_ir,avoidance\n";
}

TraceCsv::~TraceCsv() { close(); }

bool TraceCsv::open(const std::string& path, std::string* error) {
  close();
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    *error = "cannot write trace file '" + path + "': " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  std::fputs(kHeader, file_);
  return true;
}

void TraceCsv::attach(std::FILE* stream) {
  close();
  file_ = stream;
  owned_ = false;
  std::fputs(kHeader, file_);
}

void TraceCsv::writeFrame(std::uint32_t frame, const ArenaModel& model) {
  if (!file_) return;
  char number[16];
  std::snprintf(number, sizeof number, "%u", static_cast<unsigned>(frame));
  writeRows(number, model);
}

void TraceCsv::writeFinal(const ArenaModel& model) {
  if (!file_) return;
  writeRows("end", model);
  std::fflush(file_);
}

void TraceCsv::writeRows(const char* frame, const ArenaModel& model) {
  for (const SimRobot& r : model.robots()) {
    std::fprintf(file_, "%.4f,%s,%d,%.2f,%.2f,%.1f,%d,%d,%d,%d,%d,%d,%d\n", model.timeS(), frame,
                 r.address, r.xPx, r.yPx, r.headingRad * 180.0 / 3.141592653589793,
                 r.commands.left, r.commands.right, r.commands.red, r.commands.green,
                 r.commands.blue, r.commands.backIR ? 1 : 0, r.commands.obstacleAvoidance ? 1 : 0);
  }
}

void TraceCsv::close() {
  if (file_ && owned_) std::fclose(file_);
  file_ = nullptr;
  owned_ = false;
}

}  // namespace sim
