#include "../WinsockStartup.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>

namespace winsock {
namespace {

// Version 2.2, low byte major.
const WORD kVersion = 0x0202;

}  // namespace

int start() {
  WSADATA data{};
  const int started = WSAStartup(kVersion, &data);
  if (started != 0) return started;
  if (data.wVersion != kVersion) {
    WSACleanup();
    return WSAVERNOTSUPPORTED;
  }
  return 0;
}

void stop() { WSACleanup(); }

}  // namespace winsock
