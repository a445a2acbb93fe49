// Tracking connection over POSIX sockets: a blocking connect, then non-blocking
// receives. All socket calls of the program live in this file.
//
// "No socket" is -1, not 0 as on Windows: descriptor 0 is a valid descriptor
// (standard input). The descriptor is reset to -1 whenever it is closed, because a
// closed descriptor number is soon reused by another open file and closing it again
// would close that file.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "../HostLookup.h"
#include "../TcpTransport.h"

namespace {

class PosixTcpTransport : public TrackingTransport {
 public:
  signed char open(int port, const char* ipAddress) override {
    if (ipAddress == nullptr) return -1;
    struct sockaddr_in address;
    std::memset(&address, 0, sizeof address);
    address.sin_family = AF_INET;
    // Only the low 16 bits of the port number are a port.
    address.sin_port = htons(static_cast<std::uint16_t>(port & 0xFFFF));
    if (!resolveIpv4(ipAddress, &address.sin_addr)) return -1;

    // A new connection replaces the old one rather than leaking it.
    closeSocket();
    sock_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (sock_ == -1) return -1;
    if (connect(sock_, reinterpret_cast<const struct sockaddr*>(&address), sizeof address) != 0) {
      // An unconnected socket polls as hung up at once, which would turn every
      // bounded wait into a spin; without a socket the waits sleep instead, and
      // receives still report -1.
      closeSocket();
      return -1;
    }
    const int flags = fcntl(sock_, F_GETFL);
    if (flags != -1) fcntl(sock_, F_SETFL, flags | O_NONBLOCK);
    return 0;
  }

  int receive(char* buffer, int maxLen) override {
    if (sock_ == -1 || maxLen <= 0) return -1;
    const ssize_t n = recv(sock_, buffer, static_cast<size_t>(maxLen), 0);
    // n > 0 bytes read, 0 the server closed the connection, -1 nothing waiting
    // (EAGAIN) or an error: the meaning the callers rely on. A connection the server
    // reset is closed as surely as one it shut down, and must not pass for a quiet
    // moment in which the robot drives on with its last commands.
    if (n < 0) return (errno == ECONNRESET || errno == ENOTCONN) ? 0 : -1;
    return static_cast<int>(n);
  }

  void close() override { closeSocket(); }

  input_wait::NativeSocket nativeSocket() const override {
    return sock_ == -1 ? input_wait::kNoSocket : static_cast<input_wait::NativeSocket>(sock_);
  }

 private:
  void closeSocket() {
    if (sock_ != -1) {
      ::close(sock_);
      sock_ = -1;
    }
  }

  int sock_ = -1;
};

}  // namespace

TrackingTransport& platformTcpTransport() {
  static PosixTcpTransport transport;
  return transport;
}
