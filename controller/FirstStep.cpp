#include "FirstStep.h"

bool holdForFirstStep(const bool* starting, unsigned int robots, bool* goesOn) {
  bool any = false;
  bool allReady = true;
  for (unsigned int i = 0; i < robots; ++i) {
    if (!starting[i]) continue;
    any = true;
    if (!goesOn[i]) allReady = false;
  }
  if (!any || allReady) return any;
  for (unsigned int i = 0; i < robots; ++i) {
    if (starting[i]) goesOn[i] = false;
  }
  return false;
}
