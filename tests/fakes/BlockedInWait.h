// Tests that signal a thread during its wait: the signal is sent only once the
// thread is inside the wait, blocked in the kernel, so that a loaded machine or a
// sanitizer build cannot let it arrive just before the wait and test nothing. Linux
// only (the thread's current system call from /proc).
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace blocked_in_wait {

// The calling thread's id, as /proc/self/task names it.
inline long currentThreadId() { return syscall(SYS_gettid); }

// True when thread `tid` of this process is blocked in one of the kernel's waits for
// descriptors (poll, ppoll, select, pselect, epoll).
inline bool isBlockedInWait(long tid) {
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  long number = -1;
  if (!(file >> number)) return false;  // "running": not in a system call
  const long waits[] = {
#ifdef SYS_poll
      SYS_poll,
#endif
#ifdef SYS_select
      SYS_select,
#endif
#ifdef SYS_epoll_wait
      SYS_epoll_wait,
#endif
      SYS_ppoll, SYS_pselect6, SYS_epoll_pwait};
  for (const long wait : waits) {
    if (number == wait) return true;
  }
  return false;
}

// Waits until thread `tid` is blocked in a wait for descriptors, at most `bound`;
// true if it was.
inline bool awaitBlockedInWait(long tid, std::chrono::milliseconds bound = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + bound;
  while (!isBlockedInWait(tid)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace blocked_in_wait
