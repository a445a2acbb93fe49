// The picture of a run: the arena, the course's waypoints in their LED colours with
// their reach circles, and each robot's path drawn in the LED colour it showed at the time, with
// a start marker at its first pose, arrowheads along the path in the direction of
// travel, and older laps fainter than the last. Below the arena a legend names the
// LED colour the course uses with its waypoints, and the marks beside a 10 cm scale bar. With several
// robots each one's line has its own dash pattern, named in a legend row, and its
// start marker carries its address.
//
// Laps are counted per sample by the verdict's own WaypointTracker over the same
// positions the verdict sees (one per frame), so the picture's laps are the
// verdict's laps.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ArenaModel.h"
#include "Verdict.h"

namespace sim {

class PathPicture {
 public:
  // Records each robot's position, LED colour and lap; call once per frame.
  void observe(const ArenaModel& model);
  // Writes the SVG; false with a message naming the file.
  bool write(const std::string& path, const ArenaModel& model, std::string* error) const;
  std::string svg(const ArenaModel& model) const;

 private:
  // The picture's layers of the paths and starts (the rest need no recorded state).
  void appendPathLines(std::string* out, std::size_t robot) const;
  void appendPoints(std::string* out, std::size_t robot, std::size_t from, std::size_t to) const;
  void appendPathArrows(std::string* out, std::size_t robot) const;
  void appendStarts(std::string* out, const ArenaModel& model) const;

  struct Point {
    float xPx;
    float yPx;
    std::uint8_t red, green, blue;  // LED channels as sent
    std::uint16_t lap;              // laps completed before this sample
  };
  struct Pose {
    float xPx;
    float yPx;
    float headingRad;
  };
  std::vector<std::vector<Point>> paths_;
  std::vector<Pose> starts_;            // each robot's pose at its first frame
  std::vector<WaypointTracker> laps_;     // the verdict's bookkeeping, per robot
};

// How opaque a path drawn in lap `lap` of a robot whose last sample is in lap
// `lastLap` is: 1 for the last lap, fainter the older the lap, never below 0.2.
double lapOpacity(int lap, int lastLap);

// The dash pattern (an SVG stroke-dasharray) of robot `robot`'s line; empty, a
// solid line, for robot 0.
const char* robotDash(std::size_t robot);

// The stroke colour for an LED setting: the program's 0 .. 50 levels scaled by 5 so
// they show, and a dark LED as grey.
std::string strokeColour(int red, int green, int blue);

}  // namespace sim
