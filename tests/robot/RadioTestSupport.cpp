/*
 * Gives the tests loopback UDP sockets and an endpoint run on a background thread, tied together
 * by port numbers. A socket or endpoint is opened first, its real port is read back, and that
 * number goes into an environment variable of the process. Each endpoint is touched by its thread
 * until a stop flag and a join end the loop; only then are its stats read.
 */
#include "RadioTestSupport.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace radio_test {

void useRadioPort(std::uint16_t port) {
  // The final 1 overwrites an earlier value, so a later test can switch to its own port.
  setenv("ARENA_SIM_RADIO_PORT", std::to_string(port).c_str(), 1);
}

void forgetRadioPort() { unsetenv("ARENA_SIM_RADIO_PORT"); }

std::uint16_t unusedUdpPort() {
  UdpPeer probe;
  return probe.port();
}

namespace {
sockaddr_in loopback(std::uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}
}  // namespace

UdpPeer::UdpPeer(std::uint16_t port) {
  fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in a = loopback(port);
  ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
  // With port 0 the kernel chooses at bind, so the number is read back from the socket.
  socklen_t len = sizeof a;
  ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
  port_ = ntohs(a.sin_port);
}

UdpPeer::~UdpPeer() { ::close(fd_); }

bool UdpPeer::receive(Datagram* out, int timeoutMs) {
  pollfd p{fd_, POLLIN, 0};
  if (::poll(&p, 1, timeoutMs) <= 0) return false;
  std::uint8_t buffer[2048];
  sockaddr_in from{};
  socklen_t len = sizeof from;
  // Poll can report a datagram that the kernel then drops, so MSG_DONTWAIT keeps this read from
  // blocking past the timeout.
  ssize_t n = ::recvfrom(fd_, buffer, sizeof buffer, MSG_DONTWAIT,
                         reinterpret_cast<sockaddr*>(&from), &len);
  if (n < 0) return false;
  out->bytes.assign(buffer, buffer + n);
  out->peerAddress = ntohl(from.sin_addr.s_addr);
  out->peerPort = ntohs(from.sin_port);
  return true;
}

bool UdpPeer::pending() const {
  pollfd p{fd_, POLLIN, 0};
  return ::poll(&p, 1, 0) > 0;
}

void UdpPeer::sendTo(std::uint16_t port, const std::uint8_t* data, std::size_t size) {
  sockaddr_in a = loopback(port);
  ::sendto(fd_, data, size, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
}

void UdpPeer::sendTo(std::uint16_t port, const std::vector<std::uint8_t>& bytes) {
  sendTo(port, bytes.data(), bytes.size());
}

EndpointThread::EndpointThread(sim::RobotWorld& world, sim::RadioEndpointOptions options,
                               std::function<void()> eachPass)
    : endpoint_(world, options), eachPass_(std::move(eachPass)) {
  opened_ = endpoint_.open(&error_);
  if (!opened_) return;
  thread_ = std::thread([this] {
    while (!stop_.load()) {
      pollfd p{endpoint_.fd(), POLLIN, 0};
      if (::poll(&p, 1, 5) > 0) endpoint_.handleReadable();
      if (eachPass_) eachPass_();
    }
  });
}

EndpointThread::~EndpointThread() { stop(); }

void EndpointThread::stop() {
  stop_.store(true);
  // After one join the thread is no longer joinable, so the destructor may follow an explicit
  // stop.
  if (thread_.joinable()) thread_.join();
}

sim::RadioEndpoint::Stats EndpointThread::stopAndStats() {
  stop();
  return endpoint_.stats();
}

}  // namespace radio_test
