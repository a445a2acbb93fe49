// poll() on the tracking socket, standard input and the wake pipe together.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "../InputWait.h"
#include "../Terminal.h"

namespace input_wait {
namespace {
// The wake pipe: wake() writes a byte, the wait reads what is there. Both ends are
// non-blocking, so neither a full pipe nor an empty one ever holds a thread up.
int wakePipe[2] = {-1, -1};

void drainWakePipe() {
  char bytes[64];
  while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
  }
}
}  // namespace

void preparePlatformWake() {
  if (pipe(wakePipe) != 0) return;
  for (const int fd : wakePipe) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
    fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
}

void platformWake() {
  if (wakePipe[1] < 0) return;
  const char byte = 1;
  // A full pipe already holds a wake.
  if (write(wakePipe[1], &byte, 1) < 0) return;
}

unsigned platformWaitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs) {
  // A key byte taken in by an earlier read waits for its sample: no need to sleep.
  if (watchKeyboard && terminal::keyBytesPending()) return kKeyboardReadable;
  struct pollfd fds[3];
  unsigned what[3];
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
  if (wakePipe[0] >= 0) {
    fds[count] = {wakePipe[0], POLLIN, 0};
    what[count++] = kWoken;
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
    if ((readable & kWoken) != 0) drainWakePipe();
    if (readable != 0) return readable;
    if (!anyInvalid) return 0;
  }
  return 0;
}

}  // namespace input_wait
