#include "MonotonicClock.h"

#include <cerrno>
#include <ctime>

namespace sim_radio {

std::int64_t monotonicNowNs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<std::int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

void sleepUntilMonotonicNs(std::int64_t deadlineNs) {
  timespec ts{};
  ts.tv_sec = static_cast<time_t>(deadlineNs / 1000000000LL);
  ts.tv_nsec = static_cast<long>(deadlineNs % 1000000000LL);
  // An absolute deadline keeps the cycle rate free of drift; a signal only restarts it.
  while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) == EINTR) {
  }
}

}  // namespace sim_radio
