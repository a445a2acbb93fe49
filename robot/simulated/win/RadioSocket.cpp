#include "RadioSocket.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <climits>
#include <string>

#include "WinsockErrorText.h"
#include "WinsockStartup.h"

namespace sim_radio {

namespace {

SOCKET asSocket(std::uintptr_t handle) { return static_cast<SOCKET>(handle); }

}  // namespace

RadioSocket::~RadioSocket() { close(); }

bool RadioSocket::open(std::uint16_t port, std::string* error) {
  close();
  // Winsock counts its start-ups, so every open socket holds one and close() gives
  // it back; the program needs to know nothing about it.
  const int started = winsock::start();
  if (started != 0) {
    if (error) *error = "radio socket: " + winsockErrorText(started);
    return false;
  }
  // Not inherited by child processes, as SOCK_CLOEXEC does on POSIX: Winsock
  // handles are inheritable unless asked otherwise.
  const SOCKET s = WSASocketW(AF_INET, SOCK_DGRAM, IPPROTO_UDP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    if (error) *error = "radio socket: " + winsockErrorText(WSAGetLastError());
    winsock::stop();
    return false;
  }
  u_long nonBlocking = 1;
  if (ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking) != 0) {
    if (error) *error = "radio socket: " + winsockErrorText(WSAGetLastError());
    closesocket(s);
    winsock::stop();
    return false;
  }
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(port);
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(s, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
    if (error) *error = "radio port " + std::to_string(port) + ": " + winsockErrorText(WSAGetLastError());
    closesocket(s);
    winsock::stop();
    return false;
  }
  fd_ = static_cast<Handle>(s);
  return true;
}

void RadioSocket::close() {
  if (fd_ == kClosed) return;
  closesocket(asSocket(fd_));
  fd_ = kClosed;
  winsock::stop();
}

bool RadioSocket::send(const std::uint8_t* data, std::size_t size) {
  if (fd_ == kClosed || size > static_cast<std::size_t>(INT_MAX)) return false;
  // WSAECONNRESET reports an earlier datagram that nobody received (an ICMP "port
  // unreachable" while the simulator is not running); this one has not gone yet, so
  // try once more, as the POSIX body does for ECONNREFUSED. Windows raises no
  // signal on a send, so there is no flag to ask for that.
  for (int attempt = 0; attempt < 2; ++attempt) {
    const int n = ::send(asSocket(fd_), reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (n == static_cast<int>(size)) return true;
    if (n == SOCKET_ERROR && WSAGetLastError() == WSAECONNRESET) continue;
    return false;
  }
  return false;
}

long RadioSocket::receive(std::uint8_t* buffer, std::size_t capacity) {
  if (fd_ == kClosed) return -1;
  const int room = capacity > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(capacity);
  for (;;) {
    const int n = ::recv(asSocket(fd_), reinterpret_cast<char*>(buffer), room, 0);
    if (n >= 0) return static_cast<long>(n);
    const int e = WSAGetLastError();
    // Winsock cannot tell a cut datagram's true size: it fills the buffer, drops the
    // rest and fails with WSAEMSGSIZE. One byte more than the buffer holds is all
    // the caller needs to see that it was cut.
    if (e == WSAEMSGSIZE) return static_cast<long>(room) + 1;
    // A pending "port unreachable" is no datagram; look for the next one.
    if (e == WSAECONNRESET) continue;
    return -1;
  }
}

}  // namespace sim_radio
