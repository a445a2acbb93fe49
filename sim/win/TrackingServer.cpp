#include "TrackingServer.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <algorithm>
#include <climits>

#include "ClientSocketIo.h"
#include "WinsockErrorText.h"

namespace sim {

namespace {

SOCKET asSocket(SocketHandle handle) { return static_cast<SOCKET>(handle); }

bool setNonBlocking(SOCKET s) {
  u_long nonBlocking = 1;
  return ioctlsocket(s, static_cast<long>(FIONBIO), &nonBlocking) == 0;
}

}  // namespace

TrackingServer::~TrackingServer() {
  for (Client& c : clients_) {
    if (c.fd != kNoSocket) closesocket(asSocket(c.fd));
  }
  if (listenFd_ != kNoSocket) {
    closesocket(asSocket(listenFd_));
    WSACleanup();
  }
}

bool TrackingServer::listen(std::uint16_t port, std::string* error, const std::string& address) {
  const std::string name = "tracking port " + std::to_string(port);
  // Winsock counts its start-ups; the listener holds one until the destructor.
  WSADATA data{};
  const int started = WSAStartup(0x0202, &data);
  if (started != 0) {
    *error = "cannot open the " + name + ": " + sim_radio::winsockErrorText(started);
    return false;
  }
  // Not inherited by child processes, as SOCK_CLOEXEC does on POSIX: Winsock
  // handles are inheritable unless asked otherwise.
  const SOCKET s = WSASocketW(AF_INET, SOCK_STREAM, IPPROTO_TCP, nullptr, 0,
                              WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
  if (s == INVALID_SOCKET) {
    *error = "cannot open the " + name + ": " + sim_radio::winsockErrorText(WSAGetLastError());
    WSACleanup();
    return false;
  }
  const auto fail = [&](const std::string& text) {
    *error = text;
    closesocket(s);
    WSACleanup();
    return false;
  };
  if (!setNonBlocking(s)) return fail("cannot open the " + name + ": " + sim_radio::winsockErrorText(WSAGetLastError()));
  // Not SO_REUSEADDR: on Windows it lets a second socket bind a port that a live
  // listener holds and take over its clients, so a second simulator started by
  // mistake would steal the port silently. Exclusive use makes its bind fail, as a
  // live listener does on POSIX. The price is that a simulator restarted at once may
  // be refused the port while connections of the last run linger in TIME_WAIT; a
  // refused port says so, a stolen one would not.
  const BOOL yes = TRUE;
  setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes), sizeof yes);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  // A dotted-decimal IPv4 address (the command line checked it): 127.0.0.1 by default.
  if (inet_pton(AF_INET, address.c_str(), &addr.sin_addr) != 1) addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    const int e = WSAGetLastError();
    // A port held for exclusive use refuses with WSAEACCES rather than WSAEADDRINUSE.
    return fail(e == WSAEADDRINUSE || e == WSAEACCES ? name + " (" + address + ") is already in use"
                                                     : "cannot bind the " + name + ": " + sim_radio::winsockErrorText(e));
  }
  if (::listen(s, 16) != 0) return fail("cannot listen on the " + name + ": " + sim_radio::winsockErrorText(WSAGetLastError()));
  int len = sizeof addr;
  getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  listenFd_ = static_cast<SocketHandle>(s);
  return true;
}

void TrackingServer::acceptPending() {
  for (;;) {
    const SOCKET s = accept(asSocket(listenFd_), nullptr, nullptr);
    if (s == INVALID_SOCKET) return;  // WSAEWOULDBLOCK: no more waiting; others: next wake-up
    // An accepted socket takes the listener's mode, but a slow reader must never
    // stall the loop and no child process may hold a client open, so neither is
    // left to chance.
    SetHandleInformation(reinterpret_cast<HANDLE>(s), HANDLE_FLAG_INHERIT, 0);
    if (!setNonBlocking(s)) {
      closesocket(s);
      continue;
    }
    const BOOL yes = TRUE;
    // Frames are small and must leave at once; Nagle would hold them back.
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    Client c;
    c.fd = static_cast<SocketHandle>(s);
    clients_.push_back(std::move(c));
    ++accepted_;
  }
}


SocketTransfer sendSome(SocketHandle s, const char* data, std::size_t size, std::size_t* moved) {
  const std::size_t chunk = std::min(size, static_cast<std::size_t>(INT_MAX));
  // Windows raises no signal on a send to a vanished peer; the error says it.
  const int n = send(asSocket(s), data, static_cast<int>(chunk), 0);
  if (n > 0) {
    *moved = static_cast<std::size_t>(n);
    return SocketTransfer::moved;
  }
  if (n == SOCKET_ERROR && WSAGetLastError() == WSAEWOULDBLOCK) return SocketTransfer::wouldBlock;
  return SocketTransfer::ended;
}

SocketTransfer receiveSome(SocketHandle s, char* buffer, std::size_t size, std::size_t* moved) {
  const std::size_t chunk = std::min(size, static_cast<std::size_t>(INT_MAX));
  const int n = recv(asSocket(s), buffer, static_cast<int>(chunk), 0);
  if (n > 0) {
    *moved = static_cast<std::size_t>(n);
    return SocketTransfer::moved;
  }
  if (n == 0) return SocketTransfer::ended;  // orderly shutdown by the client
  if (WSAGetLastError() == WSAEWOULDBLOCK) return SocketTransfer::wouldBlock;
  return SocketTransfer::ended;
}

void closeClientSocket(SocketHandle s) { closesocket(asSocket(s)); }

}  // namespace sim
