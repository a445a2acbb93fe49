#include "WholeRows.h"

#include <filesystem>
#include <fstream>
#include <vector>

void cutToWholeRows(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code failure;
  if (!fs::is_regular_file(path, failure)) return;
  const std::uintmax_t size = fs::file_size(path, failure);
  if (failure || size == 0) return;
  // A row is far shorter than this: its line end lies within the tail.
  const std::uintmax_t tail = size < 65536 ? size : 65536;
  std::vector<char> bytes(static_cast<std::size_t>(tail));
  {
    std::ifstream in(path, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(size - tail));
    in.read(bytes.data(), static_cast<std::streamsize>(tail));
    if (!in) return;
  }
  std::uintmax_t keep = size - tail;
  for (std::size_t k = bytes.size(); k > 0; --k) {
    if (bytes[k - 1] == '\n') {
      keep += k;
      break;
    }
  }
  if (keep < size) fs::resize_file(path, keep, failure);
}
