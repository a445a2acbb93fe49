// The simulator's name for a socket. On POSIX it is a file descriptor; on Windows a
// Winsock SOCKET, an unsigned pointer-sized handle that does not fit an int. The
// tracking server, the radio endpoint and the loop that polls them hand sockets
// around by this type, so their headers are the same on both.
#pragma once

#include <cstdint>

namespace sim {

#ifdef _WIN32
using SocketHandle = std::uintptr_t;
inline constexpr SocketHandle kNoSocket = ~SocketHandle{0};  // INVALID_SOCKET
#else
using SocketHandle = int;
inline constexpr SocketHandle kNoSocket = -1;
#endif

}  // namespace sim
