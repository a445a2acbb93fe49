#include "EndpointSocket.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <mswsock.h>

#include <climits>

#include "WinsockErrorText.h"

namespace sim {

namespace {

SOCKET asSocket(SocketHandle handle) { return static_cast<SOCKET>(handle); }

// Asks Winsock not to report an ICMP "port unreachable" for an earlier reply (its
// robot program gone) as WSAECONNRESET on the next receive.
void switchOffConnReset(SOCKET s) {
  BOOL report = FALSE;
  DWORD returned = 0;
  // Best effort: receive() treats the error as "nothing to read" anyway.
  WSAIoctl(s, static_cast<DWORD>(SIO_UDP_CONNRESET), &report, sizeof report, nullptr, 0, &returned, nullptr,
           nullptr);
}

}  // namespace

EndpointSocket::~EndpointSocket() {
  if (fd_ == kNoSocket) return;
  closesocket(asSocket(fd_));
  WSACleanup();
}

bool EndpointSocket::bind(std::uint16_t port, std::string* error) {
  const std::string name = "radio port " + std::to_string(port);
  // Winsock counts its start-ups; the open socket holds one until the destructor.
  WSADATA data{};
  const int started = WSAStartup(0x0202, &data);
  if (started != 0) {
    if (error) *error = name + ": " + sim_radio::winsockErrorText(started);
    return false;
  }
  // Not inherited by child processes, as SOCK_CLOEXEC does on POSIX: Winsock
  // handles are inheritable unless asked otherwise.
  const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    if (error) *error = name + ": " + sim_radio::winsockErrorText(WSAGetLastError());
    WSACleanup();
    return false;
  }
  const auto fail = [&](int code, const std::string& text) {
    if (error) *error = text.empty() ? name + ": " + sim_radio::winsockErrorText(code) : text;
    closesocket(s);
    WSACleanup();
    return false;
  };
  u_long nonBlocking = 1;
  if (ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking) != 0) return fail(WSAGetLastError(), "");
  // On Windows a later socket that sets SO_REUSEADDR may bind a port already in use
  // and take its datagrams; exclusive use makes a second simulator's bind fail
  // instead, as it does on POSIX without SO_REUSEADDR.
  const BOOL yes = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  switchOffConnReset(s);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_port = htons(port);
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    const int e = WSAGetLastError();
    // A port held for exclusive use refuses with WSAEACCES rather than WSAEADDRINUSE.
    return fail(e, e == WSAEADDRINUSE || e == WSAEACCES ? name + " is already in use" : "");
  }
  int length = sizeof local;
  if (::getsockname(s, reinterpret_cast<sockaddr*>(&local), &length) == 0) boundPort_ = ntohs(local.sin_port);
  if (fd_ != kNoSocket) {
    closesocket(asSocket(fd_));
    WSACleanup();
  }
  fd_ = static_cast<SocketHandle>(s);
  return true;
}

long EndpointSocket::receive(std::uint8_t* buffer, std::size_t capacity, DatagramPeer* from) {
  if (fd_ == kNoSocket) return -1;
  const int room = capacity > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
  for (;;) {
    sockaddr_in peer{};
    int length = sizeof peer;
    const int n = ::recvfrom(asSocket(fd_), reinterpret_cast<char*>(buffer), room, 0,
                             reinterpret_cast<sockaddr*>(&peer), &length);
    long size = n;
    if (n == SOCKET_ERROR) {
      const int e = WSAGetLastError();
      // A reply that found no listener comes back as WSAECONNRESET on a later
      // receive (when the ioctl above was not honoured); it is no datagram.
      if (e == WSAECONNRESET) continue;
      if (e != WSAEMSGSIZE) return -1;
      // Winsock fills the buffer with the head of a too-large datagram, drops the
      // rest and cannot say how large it was: one byte more than the buffer tells
      // the caller that it was cut, which is all it needs.
      size = static_cast<long>(room) + 1;
    }
    if (from) {
      from->address = ntohl(peer.sin_addr.s_addr);
      from->port = ntohs(peer.sin_port);
    }
    return size;
  }
}

bool EndpointSocket::sendTo(const DatagramPeer& to, const std::uint8_t* data, std::size_t size) {
  if (fd_ == kNoSocket || size > static_cast<std::size_t>(INT_MAX)) return false;
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(to.port);
  peer.sin_addr.s_addr = htonl(to.address);
  // Windows raises no signal on a send, so there is no flag to ask for that.
  const int n = ::sendto(asSocket(fd_), reinterpret_cast<const char*>(data), static_cast<int>(size), 0,
                         reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
  return n == static_cast<int>(size);
}

}  // namespace sim
