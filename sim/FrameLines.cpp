#include "FrameLines.h"

#include <algorithm>
#include <cstdio>

namespace sim {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Coordinates carry two decimals, rounded as printf rounds them. The buffer holds
// any coordinate of magnitude below 10^27 px; a longer text would be cut to 31 bytes.
std::string_view fixed2(double value, char (&text)[32]) {
  const int n = std::snprintf(text, sizeof text, "%.2f", value);
  if (n < 0) return {};
  return std::string_view(text, std::min(static_cast<std::size_t>(n), sizeof text - 1));
}

}  // namespace

void appendTrackingLine(std::initializer_list<std::string_view> fields, std::string* out) {
  out->push_back('$');
  const std::size_t bodyStart = out->size();
  bool first = true;
  for (const std::string_view field : fields) {
    if (!first) out->push_back(',');
    out->append(field.data(), field.size());
    first = false;
  }
  unsigned int checksum = 0;
  for (std::size_t i = bodyStart; i < out->size(); ++i) {
    checksum ^= static_cast<unsigned char>((*out)[i]);
  }
  out->push_back('*');
  out->push_back(kHexDigits[(checksum >> 4) & 0xFu]);
  out->push_back(kHexDigits[checksum & 0xFu]);
  out->append("\r\n");
}

void appendFrameLines(const TrackingFrame& frame, std::string* out) {
  appendTrackingLine({"STEP_START"}, out);
  appendTrackingLine({"FRAMENUMBER", std::to_string(frame.number)}, out);
  for (const Particle& p : frame.particles) {
    char x[32];
    char y[32];
    appendTrackingLine({"PARTICLE", std::to_string(p.id), fixed2(p.xPx, x), fixed2(p.yPx, y)}, out);
  }
  appendTrackingLine({"STEP_STOP"}, out);
}

}  // namespace sim
