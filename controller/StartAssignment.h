// Which robot starts toward which of the spread start slots. The robots stand where
// they were set down (a row beside the arena, say) and each drives straight to its
// start slot, so the robots are given the slots that make the sum of those
// distances smallest: in such a matching no two straight paths cross (swapping the
// ends of two crossing paths would make the sum smaller), so the start rows do not
// drive through each other.
#pragma once

#include <vector>

struct PointPx {
  double x = 0.0;
  double y = 0.0;
};

// slotOf[i] for robot i at robots[i]: one of `slots`, each used once. robots and
// slots are of the same size; an empty result for none or for sizes that differ.
std::vector<unsigned int> nearestStartSlots(const std::vector<PointPx>& robots, const std::vector<unsigned int>& slots,
                                            const std::vector<PointPx>& slotPoints);
