// WSAPoll on the tracking socket and the wake socket. The console's input has no
// descriptor to poll beside a socket, so while the keyboard is watched the wait is
// cut to kKeySampleMs and the keyboard reported readable: the keys are sampled after
// every such wait, which keeps q and the space bar responsive. The wake is a UDP
// socket on the loopback address that wake() sends a datagram to.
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

SOCKET wakeSocket = INVALID_SOCKET;
sockaddr_in wakeAddress{};

// The socket does not block: the receives end when nothing is left.
void drainWakeSocket() {
  char bytes[64];
  while (recv(wakeSocket, bytes, sizeof bytes, 0) > 0) {
  }
}
}  // namespace

void preparePlatformWake() {
  WSADATA data;
  if (WSAStartup(MAKEWORD(2, 2), &data) != 0) return;
  const SOCKET s = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == INVALID_SOCKET) return;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  int length = sizeof address;
  u_long nonBlocking = 1;
  if (bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
    closesocket(s);
    return;
  }
  wakeAddress = address;
  wakeSocket = s;
}

void platformWake() {
  if (wakeSocket == INVALID_SOCKET) return;
  const char byte = 1;
  sendto(wakeSocket, &byte, 1, 0, reinterpret_cast<const sockaddr*>(&wakeAddress), sizeof wakeAddress);
}

unsigned platformWaitForInput(NativeSocket socket, bool watchKeyboard, int timeoutMs) {
  int timeout = timeoutMs < 0 ? 0 : timeoutMs;
  if (watchKeyboard && timeout > kKeySampleMs) timeout = kKeySampleMs;
  const unsigned keys = watchKeyboard ? kKeyboardReadable : 0;
  WSAPOLLFD fds[2];
  unsigned what[2];
  ULONG count = 0;
  if (socket != kNoSocket) {
    fds[count].fd = static_cast<SOCKET>(socket);
    fds[count].events = POLLRDNORM;
    fds[count].revents = 0;
    what[count++] = kTrackingReadable;
  }
  if (wakeSocket != INVALID_SOCKET) {
    fds[count].fd = wakeSocket;
    fds[count].events = POLLRDNORM;
    fds[count].revents = 0;
    what[count++] = kWoken;
  }
  if (count == 0) {
    // Nothing to watch: only the time passes.
    Sleep(static_cast<DWORD>(timeout));
    return keys;
  }
  const int ready = WSAPoll(fds, count, timeout);
  if (ready == SOCKET_ERROR) {
    // A failing poll must not turn the caller's loop into a spin.
    Sleep(static_cast<DWORD>(timeout));
    return keys;
  }
  unsigned readable = keys;
  for (ULONG i = 0; i < count && ready > 0; ++i) {
    // A hang-up or error is readable too: the next receive reports the close.
    if ((fds[i].revents & (POLLRDNORM | POLLHUP | POLLERR)) != 0) readable |= what[i];
  }
  if ((readable & kWoken) != 0) drainWakeSocket();
  return readable;
}

}  // namespace input_wait
