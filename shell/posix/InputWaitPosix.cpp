// poll() on the tracking socket and standard input together.
#include <poll.h>

#include "../InputWait.h"
#include "../Terminal.h"

namespace input_wait {

unsigned platformWaitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs) {
  // A key byte taken in by an earlier read waits for its sample: no need to sleep.
  if (watchKeyboard && terminal::keyBytesPending()) return kKeyboardReadable;
  struct pollfd fds[2];
  unsigned what[2];
  nfds_t count = 0;
  if (socket != kNoSocket) {
    fds[count] = {static_cast<int>(socket), POLLIN, 0};
    what[count++] = kTrackingReadable;
  }
  // -1 once a piped input has ended: it could only wake every wait at once.
  const int keyFd = watchKeyboard ? terminal::keyInputFd() : -1;
  if (keyFd >= 0) {
    fds[count] = {keyFd, POLLIN, 0};
    what[count++] = kKeyboardReadable;
  }
  const int timeout = timeoutMs < 0 ? 0 : timeoutMs;

  // At most two polls: a descriptor that is not open (POLLNVAL) is dropped and the
  // rest watched once more, rather than waking at once forever. An interrupted poll
  // (a signal) returns, so that the caller can look at why.
  for (int round = 0; round < 2; ++round) {
    // With nothing to watch, poll only sleeps out the time.
    const int ready = poll(count > 0 ? fds : nullptr, count, timeout);
    if (ready <= 0) return 0;
    unsigned readable = 0;
    bool anyInvalid = false;
    for (nfds_t i = 0; i < count; ++i) {
      if ((fds[i].revents & POLLNVAL) != 0) {
        fds[i].fd = -1;
        anyInvalid = true;
      } else if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
        readable |= what[i];
      }
    }
    if (readable != 0) return readable;
    if (!anyInvalid) return 0;
  }
  return 0;
}

}  // namespace input_wait
