// The picture of a run: the arena, the target rectangle with its corners' reach
// circles, and each robot's path drawn in the LED colour it showed at the time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ArenaModel.h"

namespace sim {

class PathPicture {
 public:
  // Records each robot's position and LED colour; call once per frame.
  void observe(const ArenaModel& model);
  // Writes the SVG; false with a message naming the file.
  bool write(const std::string& path, const ArenaModel& model, std::string* error) const;
  std::string svg(const ArenaModel& model) const;

 private:
  struct Point {
    float xPx;
    float yPx;
    std::uint8_t red, green, blue;  // LED channels as sent
  };
  std::vector<std::vector<Point>> paths_;
};

// The stroke colour for an LED setting: the program's 0 .. 50 levels scaled by 5 so
// they show, and a dark LED as grey.
std::string strokeColour(int red, int green, int blue);

}  // namespace sim
