/*
 * Writes to one stdio stream at a time; owned_ records whether it was opened here, so that close()
 * knows whether to fclose it or only flush it.
 */
#include "CsvOutput.h"

#include <cerrno>
#include <cstring>

namespace sim {

bool CsvOutput::open(const std::string& path, const char* header, const char* what,
                     std::string* error) {
  // The previous stream is released first, so after a failed fopen the object is simply closed.
  close();
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    *error = std::string("cannot write ") + what + " file '" + path + "': " + std::strerror(errno);
    return false;
  }
  owned_ = true;
  std::fputs(header, file_);
  return true;
}

void CsvOutput::attach(std::FILE* stream, const char* header) {
  close();
  file_ = stream;
  owned_ = false;
  std::fputs(header, file_);
}

void CsvOutput::close() {
  if (!file_) return;
  if (owned_) {
    std::fclose(file_);
  } else {
    std::fflush(file_);
  }
  file_ = nullptr;
  owned_ = false;
}

}  // namespace sim
