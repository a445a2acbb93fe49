// WSAPoll on the tracking socket. The console's input has no descriptor to poll
// beside a socket, so while the keyboard is watched the wait is cut to
// kKeySampleMs and the keyboard reported readable: the keys are sampled after every
// such wait, which keeps q and the space bar responsive.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <windows.h>

#include "../InputWait.h"

namespace input_wait {
namespace {
// Longest wait while the keys are watched [ms].
const int kKeySampleMs = 20;
}  // namespace

unsigned platformWaitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs) {
  int timeout = timeoutMs < 0 ? 0 : timeoutMs;
  if (watchKeyboard && timeout > kKeySampleMs) timeout = kKeySampleMs;
  const unsigned keys = watchKeyboard ? kKeyboardReadable : 0;
  if (socket == kNoSocket) {
    // Nothing to watch: only the time passes.
    Sleep(static_cast<DWORD>(timeout));
    return keys;
  }
  WSAPOLLFD fd;
  fd.fd = static_cast<SOCKET>(socket);
  fd.events = POLLRDNORM;
  fd.revents = 0;
  const int ready = WSAPoll(&fd, 1, timeout);
  if (ready == SOCKET_ERROR) {
    // A failing poll must not turn the caller's loop into a spin.
    Sleep(static_cast<DWORD>(timeout));
    return keys;
  }
  // A hang-up or error is readable too: the next receive reports the close.
  const bool tracking = ready > 0 && (fd.revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0;
  return (tracking ? kTrackingReadable : 0) | keys;
}

}  // namespace input_wait
