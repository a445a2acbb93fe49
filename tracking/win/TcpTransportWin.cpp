// Tracking connection over Windows Sockets: a blocking connect, then non-blocking
// receives. All socket calls of the program on Windows live in this file.
//
// Windows Sockets must be started before the first socket call and cleaned up after
// the last one; the transport starts them on the first open and cleans them up when
// the connection is closed, so open and close stay the only calls the callers make.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdint>
#include <cstring>

#include "../HostLookup.h"
#include "../TcpTransport.h"
#include "WinsockStartup.h"

namespace {

class WinTcpTransport : public TrackingTransport {
 public:
  signed char open(int port, const char* ipAddress) override {
    if (ipAddress == nullptr) return -1;
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    // Only the low 16 bits of the port number are a port.
    address.sin_port = htons(static_cast<u_short>(port & 0xFFFF));

    // A new connection replaces the old one rather than leaking it.
    closeSocket();
    if (!startSockets()) return -1;
    if (!resolveIpv4(ipAddress, &address.sin_addr)) return -1;
    sock_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock_ == INVALID_SOCKET) return -1;
    if (connect(sock_, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
      // Without a socket the bounded waits sleep out their time instead of waking
      // at once on a failed one, and receives report -1.
      closeSocket();
      return -1;
    }
    u_long nonBlocking = 1;
    ioctlsocket(sock_, static_cast<long>(FIONBIO), &nonBlocking);
    return 0;
  }

  int receive(char* buffer, int maxLen) override {
    if (sock_ == INVALID_SOCKET || maxLen <= 0) return -1;
    const int n = recv(sock_, buffer, maxLen, 0);
    if (n != SOCKET_ERROR) return n;
    // A connection the server reset (or that the stack abandoned) is closed as
    // surely as one it shut down, and must not pass for a quiet moment in which the
    // robot drives on with its last commands. WSAEWOULDBLOCK is that quiet moment.
    const int error = WSAGetLastError();
    if (error == WSAECONNRESET || error == WSAENOTCONN || error == WSAECONNABORTED) return 0;
    return -1;
  }

  void close() override {
    closeSocket();
    if (started_) {
      winsock::stop();
      started_ = false;
    }
  }

  input_wait::NativeSocket nativeSocket() const override {
    return sock_ == INVALID_SOCKET ? input_wait::kNoSocket : static_cast<input_wait::NativeSocket>(sock_);
  }

 private:
  bool startSockets() {
    if (started_) return true;
    if (winsock::start() != 0) return false;
    started_ = true;
    return true;
  }

  void closeSocket() {
    if (sock_ != INVALID_SOCKET) {
      closesocket(sock_);
      sock_ = INVALID_SOCKET;
    }
  }

  SOCKET sock_ = INVALID_SOCKET;
  bool started_ = false;
};

}  // namespace

TrackingTransport& platformTcpTransport() {
  static WinTcpTransport transport;
  return transport;
}
