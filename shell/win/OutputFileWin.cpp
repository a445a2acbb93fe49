// Windows has no FIFOs in its file system (its named pipes live apart, under
// \\.\pipe\), so every output file is an ordinary one.
#include <windows.h>

#include <io.h>

#include <cerrno>

#include "OutputFile.h"

namespace output_file {

bool isFifo(const char*) { return false; }

std::FILE* openForWriting(const char* path) { return std::fopen(path, "w"); }

long writeSome(std::FILE* file, const char* text, std::size_t length) {
  const unsigned int chunk = length > 0x40000000u ? 0x40000000u : static_cast<unsigned int>(length);
  const int n = _write(_fileno(file), text, chunk);
  return n >= 0 ? static_cast<long>(n) : -1;
}

void waitWritable(std::FILE*, int timeoutMs) { Sleep(static_cast<DWORD>(timeoutMs > 0 ? timeoutMs : 0)); }

}  // namespace output_file
