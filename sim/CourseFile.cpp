#include "CourseFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

namespace sim {

namespace {

// A line's fields, split at blanks and commas; false for an empty field between commas.
bool fieldsOf(const std::string& line, std::vector<std::string>* fields) {
  std::string field;
  bool afterComma = false;
  for (std::size_t k = 0; k <= line.size(); ++k) {
    // The extra pass one beyond the end sees a blank, so the last field is stored by the same code
    // as the others.
    const char c = k < line.size() ? line[k] : ' ';
    const bool separator = c == ' ' || c == '\t' || c == ',';
    if (!separator) {
      field += c;
      continue;
    }
    if (!field.empty()) {
      fields->push_back(field);
      field.clear();
      afterComma = false;
    }
    if (c == ',') {
      // A comma needs a field before it and no other comma pending: "1,,2" and ",1" fail here,
      // while "1 , 2" passes.
      if (afterComma || fields->empty()) return false;
      afterComma = true;
    }
  }
  return !afterComma;
}

bool wholePixels(const std::string& text, int* value) {
  // strtol would also accept leading blanks and a plus sign; this test turns "+5" away.
  if (text.empty() || !(text[0] == '-' || (text[0] >= '0' && text[0] <= '9'))) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(text.c_str(), &end, 10);
  // A number too large for long sets errno; "12.5" stops at the dot and a lone "-" at its own
  // start, so *end is not the terminator.
  if (errno != 0 || *end != '\0' || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// A line holding a control character (a tab and a final CR excepted) is no text.
bool findControl(const std::string& line, char code[16]) {
  for (const char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      std::snprintf(code, 16, "0x%02x", static_cast<unsigned>(u));
      return true;
    }
  }
  return false;
}

}  // namespace

bool parseWaypoints(const std::string& text, const std::string& fileName, int widthPx, int heightPx,
                    std::vector<Waypoint>* waypoints, std::string* error) {
  std::vector<Waypoint> read;
  std::istringstream in(text);
  std::string line;
  for (int lineNo = 1; std::getline(in, line); ++lineNo) {
    const std::string where = fileName + ":" + std::to_string(lineNo) + ": ";
    if (!line.empty() && line.back() == '\r') line.pop_back();
    char code[16];
    if (findControl(line, code)) {
      *error = where + "a control character (" + code + "); a waypoint file is text";
      return false;
    }
    line = line.substr(0, line.find('#'));
    std::vector<std::string> f;
    if (!fieldsOf(line, &f)) {
      *error = where + "an empty field; a waypoint is \"x y\" or \"x y colour\"";
      return false;
    }
    if (f.empty()) continue;
    if (f.size() > 3 || f.size() < 2) {
      *error = where + std::to_string(f.size()) + " field(s); a waypoint is \"x y\" or \"x y colour\"";
      return false;
    }
    Waypoint w;
    if (!wholePixels(f[0], &w.xPx) || !wholePixels(f[1], &w.yPx)) {
      *error = where + "\"" + (wholePixels(f[0], &w.xPx) ? f[1] : f[0]) + "\" is not a whole number of pixels";
      return false;
    }
    if (f.size() == 3) {
      w.colour = ledColourIndex(f[2]);
      if (w.colour < 0) {
        *error = where + "unknown colour \"" + f[2] + "\" (red, green, blue, yellow, cyan, magenta or white)";
        return false;
      }
    }
    if (w.xPx < 0 || w.xPx >= widthPx || w.yPx < 0 || w.yPx >= heightPx) {
      *error = where + "(" + std::to_string(w.xPx) + ", " + std::to_string(w.yPx) + ") lies outside the " +
               std::to_string(widthPx) + "x" + std::to_string(heightPx) + " image";
      return false;
    }
    if (static_cast<int>(read.size()) >= kMaxWaypoints) {
      *error = where + "more than " + std::to_string(kMaxWaypoints) + " waypoints";
      return false;
    }
    read.push_back(w);
  }
  if (static_cast<int>(read.size()) < kMinWaypoints) {
    *error = fileName + ": " + std::to_string(read.size()) + " waypoint(s); a waypoint file needs " +
             std::to_string(kMinWaypoints) + " to " + std::to_string(kMaxWaypoints);
    return false;
  }
  *waypoints = read;
  return true;
}

bool readWaypointFile(const std::string& path, int widthPx, int heightPx, std::vector<Waypoint>* waypoints,
                      std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  std::ostringstream text;
  text << file.rdbuf();
  return parseWaypoints(text.str(), path, widthPx, heightPx, waypoints, error);
}

}  // namespace sim
