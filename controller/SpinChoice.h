// Which of the particles that swept while one robot spun is that robot. The robot's
// back light circles the way the commanded spin turns it; a reflection of it in a
// window or a shiny floor sweeps as far but, as a mirror image, turns the other way
// round. Among those that turned the commanded way (all, when none did), the one
// whose sweep is centred nearest where the robot was last seen, when that is known,
// else the largest sweep, the higher particle id on a tie.
#pragma once

#include <vector>

struct SweptParticle {
  int particle = -1;
  double sweepPx = 0.0;               // x sweep during the spin
  double centreXPx = 0.0, centreYPx = 0.0;  // middle of its x and y extents
  double turnArea = 0.0;              // SpinTurn::area()
};

// Why a particle was chosen, for the start-up lines.
enum class SpinChoiceReason { OnlyOne, TurnedTheSpinsWay, NearestLastSeen, LargestSweep, HigherIdOnATie };

struct SpinChoice {
  int index = -1;  // into the swept list; -1 when it was empty
  SpinChoiceReason reason = SpinChoiceReason::OnlyOne;
};

// lastSeen: where the robot (its centre) was last seen, or nullptr when unknown;
// turnSense: spinTurnSense().
SpinChoice chooseSpinningParticle(const std::vector<SweptParticle>& swept, const double* lastSeenXY,
                                  int turnSense);
const char* spinChoiceReasonText(SpinChoiceReason reason);
