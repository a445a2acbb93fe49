// Timing of the loop camera -> controller -> radio, for the controller's latency
// measurement. One row per frame written to the clients:
//   frame, frame_write_ns, wheel_set_ns, arrival_ns
// frame_write_ns is CLOCK_MONOTONIC when the frame went to the sockets; the other
// two come from the first wheel command datagram that arrived afterwards whose
// wheel set time (stamped by the radio library) is later than the frame write:
// wheel_set_ns - frame_write_ns is the controller's reaction and arrival_ns -
// wheel_set_ns the radio part. Frames no such datagram followed (end of run) have
// the last two fields empty.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <string>

#include "CsvOutput.h"

namespace sim {

class LatencyLog {
 public:
  LatencyLog() = default;
  ~LatencyLog();
  LatencyLog(const LatencyLog&) = delete;
  LatencyLog& operator=(const LatencyLog&) = delete;

  bool open(const std::string& path, std::string* error);
  void attach(std::FILE* stream);  // tests: the caller keeps ownership
  bool isOpen() const { return out_.stream() != nullptr; }

  void frameWritten(std::uint32_t frame, std::int64_t writeNs);
  void wheelCommand(std::int64_t wheelSetNs, std::int64_t arrivalNs);
  // Writes the frames still waiting, without a reaction, and closes the file.
  void close();

 private:
  struct Pending {
    std::uint32_t frame;
    std::int64_t writeNs;
  };
  CsvOutput out_;
  std::deque<Pending> pending_;
};

}  // namespace sim
