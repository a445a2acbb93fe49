// The spacing guard: a filter on the wheel commands of all robots, once per frame,
// that keeps every pair of robot centres apart. A robot that wants to move (a
// forward command, or a turn toward a target it has not reached) is blocked by
// another robot when the other is closer than the safety distance (longer toward a
// moving robot the faster this one drives), or closer than the yield distance and
// of lower index (right of way by index; a standing robot only at the safety
// distance), and the robot heads or wants to go toward it (within 90 deg). A
// blocked robot goes round the other along a tangent: it turns on the spot toward
// it and then drives along it slowly, heading no closer to the other than the
// tangent, so the two centres never come closer. The direction to its target swings
// away from the other as it goes round, so it is let go: nobody stands for good.
// Two robots that block each other go round each other the same way, like a
// roundabout, on the side that suits both targets (with the other on the left where
// it hardly matters); a standing robot is gone round on the side nearer the target.
// A robot giving way does not drive at a near wall; it waits there, and the other
// passes. Motion away from or beside another robot, and one that follows a robot
// driving on the same way, is left as commanded, so the guard stays as close to the
// nominal commands as one constraint per pair allows.
//
// Cost: every pair once per robot, pruned by the bounding square of the yield
// distance before any trigonometry.
#pragma once

struct GuardRobot {
  double x = 0.0;            // believed centre [px]
  double y = 0.0;
  double heading = 0.0;      // [deg, image convention]
  double goalHeading = 0.0;  // direction to its target [deg]
  bool wantsToMove = false;  // not arrived, not held: it would drive toward its target
  int left = 0;              // nominal wheel commands in, guarded ones out
  int right = 0;
  // In: the robot it gave way to in the last frame; out: in this one (-1: none, it
  // drove as commanded).
  int yieldsTo = -1;
  // In and out beside yieldsTo: the way round it (1: with it on the left, -1: on
  // the right, 0: none).
  int side = 0;
};

struct GuardDistances {
  double safetyPx;  // no robot moves toward another closer than this
  double yieldPx;   // nor toward a robot of lower index closer than this
  int turnSpeed;    // wheel units of the turn on the spot toward the tangent
  int yieldSpeed;   // forward wheel units along the tangent
  // A robot driving toward another moves on for the frames its command takes to act,
  // so the safety distance to a moving robot grows by this fraction of itself per
  // forward wheel unit (0 for none); a standing robot keeps the plain distance.
  double leadPerUnit;
  // A robot keeps giving way to the one it gave way to in the last frame until it is
  // this much farther than the distance that blocked it: at the edge of that
  // distance the wheel law's command toward the other, let through for a frame,
  // still acts for the 0.1-0.2 s a command takes, and brings the two closer.
  double releasePx;
  // The walls along the image edges [px]: a robot giving way does not drive at a wall
  // closer than wallZonePx (centre to wall); it waits for the other to pass. 0: no
  // walls.
  double arenaWidthPx = 0.0;
  double arenaHeightPx = 0.0;
  double wallZonePx = 0.0;
};

// Applies the guard to robots[0 .. count - 1] in place.
void applySpacingGuard(GuardRobot* robots, unsigned int count, const GuardDistances& d);
