// The tracking server's TCP side: listens on 127.0.0.1, takes clients at any time,
// and sends every frame to every client without ever blocking. Each client has a
// bounded send queue; a frame that does not fit is dropped for that client only,
// whole, so a slow client sees gaps between complete frames and never a cut line.
// Clients never need to send anything; what they do send is read and discarded, at
// most kMaxReadBytesPerFrame per client per frame, so that one client flooding the
// port cannot keep the loop reading while the others wait for their frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "SocketHandle.h"

namespace sim {

class TrackingServer {
 public:
  TrackingServer() = default;
  ~TrackingServer();
  TrackingServer(const TrackingServer&) = delete;
  TrackingServer& operator=(const TrackingServer&) = delete;

  // Listens on address (dotted-decimal IPv4) and port; port 0 lets the system
  // choose, port() tells which. False with a message that names the port.
  bool listen(std::uint16_t port, std::string* error, const std::string& address = "127.0.0.1");
  std::uint16_t port() const { return port_; }
  SocketHandle listenFd() const { return listenFd_; }

  void acceptPending();
  // Queues the bytes for every client and writes what the sockets take now.
  void broadcast(const std::string& bytes);

  std::size_t clientCount() const { return clients_.size(); }
  SocketHandle clientFd(std::size_t i) const { return clients_[i].fd; }
  bool clientWantsWrite(std::size_t i) const { return clients_[i].queued.size() > clients_[i].sent; }
  // False once the client has had this frame's allowance of reading: the loop then
  // stops polling its input until renewReadAllowances(). Hang-ups and errors are
  // still reported by poll() without asking.
  bool clientWantsRead(std::size_t i) const { return clients_[i].readThisFrame < kMaxReadBytesPerFrame; }
  // Called once per frame: every client may be read from again.
  void renewReadAllowances();
  // After poll: reads and discards what a client sent (within its allowance),
  // detects its hang-up, continues its pending write.
  void serviceClient(std::size_t i, bool readable, bool writable, bool hangup);
  // Closes and forgets the clients found gone.
  void removeClosed();

  std::uint64_t framesDroppedForSlowClients() const { return slowDrops_; }
  std::uint64_t clientsAccepted() const { return accepted_; }

  static constexpr std::size_t kMaxQueuedBytes = 64 * 1024;
  // 64 KiB a frame drains about 1.9 MB/s per client, so a client that floods and
  // then closes is noticed soon after, for the cost of one small copy per frame.
  static constexpr std::size_t kMaxReadBytesPerFrame = 64 * 1024;

 private:
  struct Client {
    SocketHandle fd = kNoSocket;
    std::string queued;
    std::size_t sent = 0;  // bytes of `queued` already written
    std::size_t readThisFrame = 0;  // bytes read and discarded since the last renewal
    bool closed = false;
  };
  void flush(Client& client);

  SocketHandle listenFd_ = kNoSocket;
  std::uint16_t port_ = 0;
  std::vector<Client> clients_;
  std::uint64_t slowDrops_ = 0;
  std::uint64_t accepted_ = 0;
};

}  // namespace sim
