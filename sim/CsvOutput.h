// Where a CSV log of the simulator goes: a file it creates and owns, or a stream a
// test hands in and keeps. Either way the header line is written first.
#pragma once

#include <cstdio>
#include <string>

namespace sim {

class CsvOutput {
 public:
  CsvOutput() = default;
  ~CsvOutput() { close(); }
  CsvOutput(const CsvOutput&) = delete;
  CsvOutput& operator=(const CsvOutput&) = delete;

  // Creates the file; false with a message naming it ("cannot write <what> file ...").
  bool open(const std::string& path, const char* header, const char* what, std::string* error);
  void attach(std::FILE* stream, const char* header);
  // Closes an owned file, flushes an attached stream.
  void close();
  std::FILE* stream() const { return file_; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
};

}  // namespace sim
