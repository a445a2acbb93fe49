// The waypoints the robots visit in turn, with the LED colour that shows each one.
// The run's list (the defaults, or a waypoint file's) is the run configuration's;
// start copies it into the controller's pattern and colour tables (PositionController.h).
#pragma once

#include <string>
#include <vector>

// The colours a waypoint can show; each channel of the LED rises toward the full
// level when it is part of the colour and falls to 0 when it is not.
enum class LedColour : unsigned char { Red, Green, Blue, Yellow, Cyan, Magenta, White };

struct Waypoint {
  int x = 0;  // [px], image coordinates
  int y = 0;  // [px]
  LedColour colour = LedColour::Red;
};

// The camera image the waypoints lie in [px].
struct ImageSize {
  int width = 640;
  int height = 480;
};

// Room in the pattern tables; a waypoint file holds at most kMaxWaypointsInFile, the
// rest is for lists derived from it.
const unsigned int kMaxTargetPoints = 100;

// A waypoint is reached within this distance of the robot's light unless the run
// gives its own [px].
const double kDefaultReachPx = 55.0;

// The four corners of the 200 x 150 px rectangle in a 640 x 480 image, red, green,
// blue and yellow: the list of a run without a waypoint file.
const std::vector<Waypoint>& defaultWaypoints();

// The colour's name as a waypoint file writes it ("red" ...); false for an unknown name.
bool ledColourFromName(const std::string& name, LedColour* colour);
const char* ledColourName(LedColour colour);

// The run configuration's waypoints and arrival distance (RunConfig.h), which start
// loads into the tables.
const std::vector<Waypoint>& runWaypoints();
// True when the run set its own arrival distance.
bool runReachGiven();
// The camera image, whose edges are the arena's walls (default 640 x 480).
ImageSize runImage();

// Fills patternX/Y of all three sizes, patternColour and numTargetPoints from the
// list, and targetDistThr when the run set an arrival distance.
void loadTargetPoints(const std::vector<Waypoint>& waypoints);
void loadRunTargetPoints();
