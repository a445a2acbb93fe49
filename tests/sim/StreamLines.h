// The tests' own reader of the tracking stream. It shares no code with the
// simulator's encoder or the program's reader, so a framing fault in either shows
// up here rather than being read back the way it was written.
#pragma once

#include <string>
#include <vector>

namespace stream_lines {

// Fields of `line` (without its LF) when it is exactly "$" body "*" HH CR, HH being
// the XOR of the body's bytes in two upper-case hex digits and the body holding no
// "$", "*" or CR; the body split at ",". Empty when the line is anything else.
inline std::vector<std::string> checkedFields(const std::string& line) {
  const std::size_t n = line.size();
  if (n < 5 || line[0] != '$' || line[n - 1] != '\r' || line[n - 4] != '*') return {};
  const std::string body = line.substr(1, n - 5);
  unsigned int sum = 0;
  for (const char c : body) {
    if (c == '$' || c == '*' || c == '\r') return {};
    sum ^= static_cast<unsigned char>(c);
  }
  const char hex[] = "0123456789ABCDEF";
  if (line[n - 3] != hex[sum >> 4] || line[n - 2] != hex[sum & 0xFu]) return {};
  std::vector<std::string> fields(1);
  for (const char c : body) {
    if (c == ',') fields.emplace_back();
    else fields.back().push_back(c);
  }
  return fields;
}

struct Lines {
  std::vector<std::vector<std::string>> good;  // each well-formed line's fields, name first
  int bad = 0;                                 // lines that failed the check
  std::string pending;                         // a line cut at the end of the bytes so far

  // Adds received bytes; every complete line is checked.
  void take(const char* data, std::size_t size) {
    pending.append(data, size);
    std::size_t start = 0;
    for (std::size_t end; (end = pending.find('\n', start)) != std::string::npos; start = end + 1) {
      std::vector<std::string> fields = checkedFields(pending.substr(start, end - start));
      if (fields.empty()) ++bad;
      else good.push_back(std::move(fields));
    }
    pending.erase(0, start);
  }
  int count(const std::string& name) const {
    int n = 0;
    for (const auto& fields : good) n += fields[0] == name;
    return n;
  }
};

}  // namespace stream_lines
