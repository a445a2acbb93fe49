// One non-blocking transfer on a connected client socket, the only socket calls the
// tracking server's portable bookkeeping makes (bodies in posix/ and win/).
#pragma once

#include <cstddef>

#include "SocketHandle.h"

namespace sim {

enum class SocketTransfer {
  moved,       // *moved bytes went out or came in (at least one)
  wouldBlock,  // nothing now; try again at the next wake-up
  ended,       // the peer closed or the socket failed: the client is done
};

SocketTransfer sendSome(SocketHandle s, const char* data, std::size_t size, std::size_t* moved);
SocketTransfer receiveSome(SocketHandle s, char* buffer, std::size_t size, std::size_t* moved);
void closeClientSocket(SocketHandle s);

}  // namespace sim
