#include "SpinChoice.h"

#include <cstddef>

SpinChoice chooseSpinningParticle(const std::vector<SweptParticle>& swept, const double* lastSeenXY,
                                  int turnSense) {
  SpinChoice choice;
  if (swept.empty()) return choice;
  if (swept.size() == 1) {
    choice.index = 0;
    return choice;
  }
  std::vector<std::size_t> pool;
  for (std::size_t k = 0; k < swept.size(); ++k) {
    if (swept[k].turnArea * turnSense > 0.0) pool.push_back(k);
  }
  const bool byTurn = !pool.empty() && pool.size() < swept.size();
  if (pool.empty()) {
    for (std::size_t k = 0; k < swept.size(); ++k) pool.push_back(k);
  }
  const auto squaredDistance = [lastSeenXY](const SweptParticle& s) {
    const double dx = s.centreXPx - lastSeenXY[0];
    const double dy = s.centreYPx - lastSeenXY[1];
    return dx * dx + dy * dy;
  };
  std::size_t best = pool[0];
  for (std::size_t k : pool) {
    const SweptParticle& s = swept[k];
    const SweptParticle& b = swept[best];
    const bool better = lastSeenXY != nullptr ? squaredDistance(s) <= squaredDistance(b) : s.sweepPx >= b.sweepPx;
    // The list is in id order: on a tie the later, higher id wins, as it always did.
    if (better) best = k;
  }
  choice.index = static_cast<int>(best);
  if (pool.size() == 1) {
    choice.reason = byTurn ? SpinChoiceReason::TurnedTheSpinsWay : SpinChoiceReason::OnlyOne;
  } else {
    choice.reason = lastSeenXY != nullptr ? SpinChoiceReason::NearestLastSeen : SpinChoiceReason::LargestSweep;
    for (std::size_t k : pool) {
      const SweptParticle& s = swept[k];
      const SweptParticle& b = swept[best];
      const bool tied = lastSeenXY != nullptr ? squaredDistance(s) == squaredDistance(b) : s.sweepPx == b.sweepPx;
      if (k != best && tied) choice.reason = SpinChoiceReason::HigherIdOnATie;
    }
  }
  return choice;
}

const char* spinChoiceReasonText(SpinChoiceReason reason) {
  switch (reason) {
    case SpinChoiceReason::OnlyOne:
      return "the only one";
    case SpinChoiceReason::TurnedTheSpinsWay:
      return "the only one turning the way the robot spun";
    case SpinChoiceReason::NearestLastSeen:
      return "centred nearest where the robot was last seen";
    case SpinChoiceReason::LargestSweep:
      return "the largest sweep";
    case SpinChoiceReason::HigherIdOnATie:
      return "the higher id of those alike";
  }
  return "";
}
