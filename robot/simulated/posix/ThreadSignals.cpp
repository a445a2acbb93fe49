/*
 * Blocks signals for the calling thread and later restores its mask, so an object must be
 * destroyed on the thread that created it.
 */
#include "ThreadSignals.h"

#include <pthread.h>
#include <signal.h>

#include <cstring>

namespace sim_radio {

static_assert(sizeof(sigset_t) <= 128, "the saved mask must fit its storage");

SignalsBlockedHere::SignalsBlockedHere() {
  sigset_t all;
  sigfillset(&all);
  sigset_t previous;
  if (pthread_sigmask(SIG_BLOCK, &all, &previous) == 0) {
    std::memcpy(saved_, &previous, sizeof previous);
    restore_ = true;
  }
}

SignalsBlockedHere::~SignalsBlockedHere() {
  // If blocking failed, saved_ holds no mask to restore.
  if (!restore_) return;
  sigset_t previous;
  std::memcpy(&previous, saved_, sizeof previous);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

}  // namespace sim_radio
