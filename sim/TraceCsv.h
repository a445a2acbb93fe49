// The per-frame trace: one CSV row per robot and camera frame with the true pose,
// the wheel commands and the LED colour, so a run can be replayed or plotted.
//
// Columns: time_s, frame, address, x_px, y_px, heading_deg (true, counter-clockwise
// on screen, 0 .. 360), left, right (wheel commands), red, green, blue (LED as
// sent), back_ir, avoidance (0 or 1). frame is the camera's capture number, the
// one the tracking stream sends as FRAMENUMBER, and always an integer: the final
// commands are the verdict's.
#pragma once

#include <cstdio>
#include <string>

#include "ArenaModel.h"
#include "CsvOutput.h"

namespace sim {

class TraceCsv {
 public:
  TraceCsv() = default;
  ~TraceCsv();
  TraceCsv(const TraceCsv&) = delete;
  TraceCsv& operator=(const TraceCsv&) = delete;

  // Creates the file and writes the header; false with a message naming the file.
  bool open(const std::string& path, std::string* error);
  // Writes to an already open stream instead (tests); the caller keeps ownership.
  void attach(std::FILE* stream);
  void writeFrame(std::uint32_t frame, const ArenaModel& model);
  void close();

 private:
  CsvOutput out_;
};

}  // namespace sim
