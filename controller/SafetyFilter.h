// The safety filter: once per frame the wheel commands of all robots pass through it,
// and it keeps every pair of robot centres, and every centre and the walls (the
// image edges), apart by a safety distance made of the robot's size, the estimate's
// uncertainty and the way the robots cover while a command takes to act.
//
// The guarantee is a barrier on the forward speeds. For each pair the distance d
// beyond the safety distance D may shrink no faster than decayPerS x (d - D), the
// delay's way in D at the speed they close in: the speeds at which the two close in
// add up to at most that. The robot that takes its share first takes what it needs
// of it, the other what is left after the first one's final speed; a wall is one
// robot's alone. Only the forward part of a command is scaled down, toward 0, so
// turns are never hindered and no command turns into its opposite; the turn does
// not change how fast the centres approach. Robots already closer than D, less a
// pixel's give, may part but not close in. A robot's keep-out zone and the edges of
// the course's area (the waypoints' box and a margin) are held off like walls.
// Where a heading is uncertain, each closing speed between two robots is judged by
// the worst heading within its uncertainty and the turn it makes during the delay.
//
// Such a barrier alone stops two robots whose targets lie through each other for
// good. The fixed rule that breaks it: a robot whose way toward its target leads
// into another one near it (one that is not driving away from it) goes round that
// one with it on its left, along the tangent, turning on the spot first when it is
// far off it. Two robots meeting head-on thus both keep to their right and pass, as
// on a roundabout; the barrier still holds while they do. One whose own target lies
// on ahead, away from it, is followed instead: the one behind waits behind it, as
// in a queue. On a course the robots follow round, the one ahead along it leads,
// and a robot not yet on it leads none that is.
//
// The shares are taken in turn: robots on such a course first, from the one with the
// most room ahead of it back along the queue, then each other robot after the one it
// follows. Every robot thus knows the final speed of the one ahead and keeps up with
// it, instead of closing in no faster than the gap's barrier allows.
//
// Cost: every pair once, pruned by a bounding square before any square root.
#pragma once

// The filter's tuning; the defaults are those of the program.
struct SafetyTuning {
  // Standard deviations of each centre's estimate added to the distance of a pair
  // (each robot's own) and to the distance from a wall.
  double uncertaintySds = 2.0;
  // Rate [1/s] at which the gap beyond the safety distance may close: a command acts
  // after the camera and radio delay and lasts a frame, so decayPerS x (delay +
  // frame) must stay well below 1.
  double decayPerS = 3.0;
  // A pair may close in to this much inside the safety distance [px]: with none, two
  // robots side by side at it stood for good, the worst heading within the
  // uncertainty closing in a little whichever way they drove.
  double givePx = 1.0;
  // Kept between a centre and a wall beyond the radius, the uncertainty and the delay's
  // way [px].
  double wallMarginPx = 2.0;
  // A robot goes round another one when it comes within this much beyond the
  // safety distance while its target lies toward it [robot diameters].
  double detourDiameters = 0.5;
  // It keeps going round that one until this much farther [robot diameters].
  double releaseDiameters = 0.25;
  // Directions within this of the direction to the other are toward it [deg].
  double towardDeg = 90.0;
  // A robot ahead that drives within this of the direction away from the one behind
  // it drives away: the one behind follows it instead of going round [deg].
  double drivingAwayDeg = 80.0;
  // A robot ahead whose own target lies within this of the direction away from the
  // one behind leads it, standing or not: the one behind waits behind it at the
  // safety distance instead of going round, as in a queue [deg].
  double leadsDeg = 100.0;
  // The way round: drive while heading up to this far outward of the tangent [deg],
  // else turn on the spot toward it.
  double outwardDeg = 30.0;
  // The tangent is taken this much outward beyond the heading's uncertainty
  // (headingSds of its standard deviation), at most outwardMaxDeg [deg].
  double outwardMarginDeg = 3.0;
  double outwardMaxDeg = 60.0;
  double tangentGain = 0.5;  // wheel units per degree off the tangent while driving
  int turnSpeed = 15;        // wheel units of the turn on the spot toward the tangent
  int detourSpeed = 20;      // forward wheel units along the tangent
  // A robot whose forward command the barrier cuts below this fraction is giving way.
  double yieldingBelow = 0.5;
  // The robot's wheel surface speed per command unit [cm/s].
  double wheelCmPerSPerUnit = 0.25;
  // A centre's uncertainty where the estimator keeps none, and the least any centre
  // is given [px]: the pose filter's own ran below its errors among many robots.
  double assumedCentreSdPx = 1.5;
  // A robot the way round turns on the spot has its centre's uncertainty at least
  // this for the time after [px, s]: the pose filter's centre was 5-6 px off at the
  // 99th percentile during such turns and the second after them, 2.8 px otherwise.
  double turnedCentreSdPx = 3.0;
  double turnedForS = 1.0;
  // The heading a closing speed is judged by may be off by this many of its
  // standard deviations: the worst direction within counts.
  double headingSds = 2.0;
  // The course's area reaches this far beyond the waypoints' box [px], or a robot
  // diameter where that is more: the law never leaves it, but a robot going round
  // another once drove out of it.
  double areaMarginPx = 20.0;
};

struct SafetyRobot {
  double x = 0.0;  // believed centre [px]
  double y = 0.0;
  double heading = 0.0;      // [deg, image convention]
  double centreSdPx = 0.0;   // standard deviation of the believed centre [px]
  double headingSdDeg = 0.0;  // and of its heading [deg]
  double goalHeading = 0.0;  // direction to its target [deg]
  bool wantsToMove = false;  // not arrived, not held: it would drive toward its target
  int left = 0;              // nominal wheel commands in, filtered ones out
  int right = 0;
  // In: the robot it went round in the last frame; out: in this one (-1: none).
  int goesRound = -1;
  // Out: the filter changed its command (going round, or its speed cut).
  bool yielding = false;
  // Where it is along the course the robots follow one behind another, when it is
  // within a diameter of the course's line [px]; negative: off it, or no such course.
  double alongPx = -1.0;
  // A zone the centre must not enter (a crossing another robot holds): its centre
  // and radius [px]; radius 0: none.
  double keepOutX = 0.0;
  double keepOutY = 0.0;
  double keepOutPx = 0.0;
};

// What the filter knows of the arena and the robots' drive in this frame.
struct SafetyFrame {
  double robotDiameterPx = 20.0;
  double pxPerSPerUnit = 1.0;  // centre speed per forward wheel unit [px/s]
  double delayS = 0.1;         // from a decision to its effect (camera and radio) [s]
  // Turn rate per unit of half the wheels' difference [deg/s]: a robot turning
  // sweeps its heading by that much times the delay before a command acts.
  double turnDegPerSPerUnit = 0.0;
  double arenaWidthPx = 0.0;   // 0: no walls
  double arenaHeightPx = 0.0;
  // The course's area, kept to like walls (centres) by a robot within a diameter of
  // it; right 0: none.
  double areaLeftPx = 0.0;
  double areaTopPx = 0.0;
  double areaRightPx = 0.0;
  double areaBottomPx = 0.0;
  // The length of the course the robots follow one behind another (SafetyRobot's
  // alongPx) [px]; 0: none.
  double courseLengthPx = 0.0;
};

// The safety distance between two centres that do not close in [px]: the spacing at
// which robots can follow each other along a course.
double safetySpacingPx(const SafetyFrame& frame, double centreSdPx, const SafetyTuning& tuning = SafetyTuning{});

// Filters robots[0 .. count - 1] in place.
void applySafetyFilter(SafetyRobot* robots, unsigned int count, const SafetyFrame& frame,
                       const SafetyTuning& tuning = SafetyTuning{});
