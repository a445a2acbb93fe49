#include "WaypointFile.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// The fields of one line, split at spaces, tabs and commas. False for an empty
// field between two commas.
bool splitFields(const std::string& line, std::vector<std::string>* fields) {
  std::string field;
  // "10 , 20" passes because the 20 clears the flag, while "10,20," ends with it still set and is
  // refused.
  bool commaPending = false;  // a comma was seen and no field after it yet
  for (std::size_t k = 0; k <= line.size(); ++k) {
    // One imaginary space past the end flushes the last field, so no separate step is needed after
    // the loop.
    const char c = k < line.size() ? line[k] : ' ';
    if (c == ' ' || c == '\t' || c == ',') {
      if (!field.empty()) {
        fields->push_back(field);
        field.clear();
        commaPending = false;
      }
      if (c == ',') {
        // Refuses a second comma with no field between, as in "10,,20", and a comma before the
        // first field.
        if (commaPending || fields->empty()) return false;
        commaPending = true;
      }
    } else {
      field += c;
    }
  }
  return !commaPending;
}

// A whole number of pixels, nothing else.
bool parsePixel(const std::string& text, int* value) {
  const char* s = text.c_str();
  // strtol would skip leading white space and take a plus sign, so the first character is checked
  // here.
  if (*s != '-' && (*s < '0' || *s > '9')) return false;
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(s, &end, 10);
  // A lone "-" converts nothing and leaves end on the minus sign, so it fails here too. The range
  // limit keeps the cast to int lossless.
  if (errno != 0 || *end != '\0' || v < -1000000 || v > 1000000) return false;
  *value = static_cast<int>(v);
  return true;
}

// The first control character of a line (a line end excepted), or -1. A NUL or an
// escape in a waypoint file means it is not the text file it should be.
int controlCharacter(const std::string& line) {
  for (const char c : line) {
    const unsigned char u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) return u;
  }
  return -1;
}

std::string at(const std::string& fileName, int lineNo) { return fileName + ":" + std::to_string(lineNo) + ": "; }

}  // namespace

bool parseWaypointText(const std::string& text, const std::string& fileName, ImageSize image,
                       std::vector<Waypoint>* waypoints, std::string* error) {
  std::vector<Waypoint> read;
  std::istringstream in(text);
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const int control = controlCharacter(line);
    if (control >= 0) {
      char code[16];
      std::snprintf(code, sizeof code, "0x%02x", static_cast<unsigned>(control));
      *error = at(fileName, lineNo) + "a control character (" + code + "); a waypoint file is text";
      return false;
    }
    const std::size_t hash = line.find('#');
    if (hash != std::string::npos) line.erase(hash);
    std::vector<std::string> fields;
    if (!splitFields(line, &fields)) {
      *error = at(fileName, lineNo) + "an empty field; a waypoint is \"x y\" or \"x y colour\"";
      return false;
    }
    if (fields.empty()) continue;
    if (fields.size() < 2 || fields.size() > 3) {
      *error = at(fileName, lineNo) + std::to_string(fields.size()) +
               " field(s); a waypoint is \"x y\" or \"x y colour\"";
      return false;
    }
    Waypoint w;
    for (int f = 0; f < 2; ++f) {
      if (!parsePixel(fields[static_cast<std::size_t>(f)], f == 0 ? &w.x : &w.y)) {
        *error = at(fileName, lineNo) + "\"" + fields[static_cast<std::size_t>(f)] +
                 "\" is not a whole number of pixels";
        return false;
      }
    }
    if (fields.size() == 3 && !ledColourFromName(fields[2], &w.colour)) {
      *error = at(fileName, lineNo) + "unknown colour \"" + fields[2] +
               "\" (red, green, blue, yellow, cyan, magenta or white)";
      return false;
    }
    if (w.x < 0 || w.x >= image.width || w.y < 0 || w.y >= image.height) {
      *error = at(fileName, lineNo) + "(" + std::to_string(w.x) + ", " + std::to_string(w.y) +
               ") lies outside the " + std::to_string(image.width) + "x" + std::to_string(image.height) +
               " image";
      return false;
    }
    if (static_cast<int>(read.size()) == kMaxWaypointsInFile) {
      *error = at(fileName, lineNo) + "more than " + std::to_string(kMaxWaypointsInFile) + " waypoints";
      return false;
    }
    read.push_back(w);
  }
  if (static_cast<int>(read.size()) < kMinWaypointsInFile) {
    *error = fileName + ": " + std::to_string(read.size()) + " waypoint(s); a waypoint file needs " +
             std::to_string(kMinWaypointsInFile) + " to " + std::to_string(kMaxWaypointsInFile);
    return false;
  }
  *waypoints = read;
  return true;
}

bool readWaypointFile(const std::string& path, ImageSize image, std::vector<Waypoint>* waypoints,
                      std::string* error) {
  // Looked at before it is opened: opening a FIFO would wait for a writer, and a
  // device such as /dev/zero never ends.
  namespace fs = std::filesystem;
  std::error_code failure;
  const fs::file_status status = fs::status(path, failure);
  if (failure) {
    *error = path + ": cannot be read (" + failure.message() + ")";
    return false;
  }
  if (fs::is_directory(status)) {
    *error = path + ": is a directory";
    return false;
  }
  if (!fs::is_regular_file(status)) {
    *error = path + ": is not a regular file";
    return false;
  }
  const std::string tooLarge = path + ": is larger than " + std::to_string(kMaxWaypointFileBytes / 1024) + " KiB";
  const std::uintmax_t size = fs::file_size(path, failure);
  if (!failure && size > kMaxWaypointFileBytes) {
    *error = tooLarge;
    return false;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = path + ": cannot be read (" + std::strerror(errno) + ")";
    return false;
  }
  // At most one byte beyond the bound, should the file have grown since.
  std::string text(kMaxWaypointFileBytes + 1, '\0');
  file.read(&text[0], static_cast<std::streamsize>(text.size()));
  if (file.bad()) {
    *error = path + ": cannot be read";
    return false;
  }
  text.resize(static_cast<std::size_t>(file.gcount()));
  if (text.size() > kMaxWaypointFileBytes) {
    *error = tooLarge;
    return false;
  }
  return parseWaypointText(text, path, image, waypoints, error);
}
