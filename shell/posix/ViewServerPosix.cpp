// The view server: one thread that polls every connection, so a client that holds
// a connection costs a descriptor and a few bytes, never a thread. Each connection
// must bring its whole request within kRequestWithinMs of its accept; at
// kMaxConnections the oldest connection still waiting for its request is dropped
// for the new one. A fresh request is therefore answered at once, however many
// clients sit idle or trickle their request.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <list>
#include <map>
#include <thread>
#include <vector>

#include "ViewServer.h"

namespace {

// Blocks the stop signals in the calling thread until destroyed. A thread started
// meanwhile inherits the mask, so SIGINT and SIGTERM land on the program's own
// thread and end its wait at once instead of landing on the server's.
class StopSignalsBlocked {
 public:
  StopSignalsBlocked() {
    sigset_t stops;
    sigemptyset(&stops);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&stops, s);
    pthread_sigmask(SIG_BLOCK, &stops, &previous_);
  }
  ~StopSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }
  StopSignalsBlocked(const StopSignalsBlocked&) = delete;
  StopSignalsBlocked& operator=(const StopSignalsBlocked&) = delete;

 private:
  sigset_t previous_;
};

long long steadyMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void setNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags != -1) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

// A crowd of idle clients needs a descriptor each: the soft limit (often 1024) is
// raised to the hard one, as far as the server would use.
void raiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(ViewServer::kMaxConnections) + 256;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The connections the server may hold: kMaxConnections, or fewer when the
// descriptor limit is lower, leaving room for the program's own files.
std::size_t connectionLimit() {
  struct rlimit limit;
  std::size_t cap = ViewServer::kMaxConnections;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::size_t room = limit.rlim_cur > 128 ? static_cast<std::size_t>(limit.rlim_cur) - 128 : 16;
    cap = std::min(cap, room);
  }
  return cap;
}

// The descriptors below FD_SETSIZE are left to the libraries that still wait with
// select() (libmosquitto's loop thread), which cannot take a higher one: with the
// limit raised, a connection's descriptor moves above them where there is room.
int aboveSelectRange(int fd) {
  if (fd >= FD_SETSIZE) return fd;
  const int high = fcntl(fd, F_DUPFD_CLOEXEC, FD_SETSIZE);
  if (high < 0) return fd;
  ::close(fd);
  return high;
}

bool resolveIpv4(const std::string& host, struct in_addr* out) {
  if (inet_pton(AF_INET, host.c_str(), out) == 1) return true;
  struct addrinfo hints;
  std::memset(&hints, 0, sizeof hints);
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || found == nullptr) return false;
  *out = reinterpret_cast<const struct sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return true;
}

std::string response(const char* status, const std::string& contentType, const std::string& body, bool withBody) {
  std::string head = std::string("HTTP/1.1 ") + status + "\r\nContent-Type: " + contentType +
                     "\r\nContent-Length: " + std::to_string(body.size()) +
                     "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
  return withBody ? head + body : head;
}

std::string errorResponse(const char* status) {
  return response(status, "text/plain; charset=utf-8", std::string(status) + "\n", true);
}

struct Route {
  std::string contentType;
  std::function<std::string()> body;
};

struct Stream {
  int periodMs;
  std::function<bool(std::uint64_t*, std::string*)> next;
};

struct Connection {
  enum class Phase {
    Request,    // reading the request, until its blank line
    Answer,     // writing the answer, then closing
    Streaming,  // server-sent events until the client goes
    Draining,   // answer sent and the sending side shut: waiting for the client's close
  };
  int fd = -1;
  Phase phase = Phase::Request;
  long long deadlineMs = 0;  // the request, the answer, or the drain must be done by then
  std::string in;
  std::string out;
  std::size_t sent = 0;
  const Stream* stream = nullptr;
  std::uint64_t seen = 0;
  long long nextEventMs = 0;
};

}  // namespace

struct ViewServer::Impl {
  std::map<std::string, Route> routes;
  std::map<std::string, Stream> streams;
  int listenFd = -1;
  int wakeRead = -1;
  int wakeWrite = -1;
  std::uint16_t port = 0;
  bool serving = false;
  std::atomic<bool> stopping{false};
  std::thread thread;
  // Oldest first: the front is the one dropped for a newcomer at the cap.
  std::list<Connection> connections;
  std::size_t cap = kMaxConnections;

  void run();
  void acceptAll(long long nowMs);
  // False when the connection is done with and must be closed.
  bool readRequest(Connection& c, long long nowMs);
  void answer(Connection& c, const std::string& request, long long nowMs);
  bool writeOut(Connection& c);
  bool dropOldestWaiting();
};

bool ViewServer::Impl::dropOldestWaiting() {
  for (auto it = connections.begin(); it != connections.end(); ++it) {
    if (it->phase == Connection::Phase::Request || it->phase == Connection::Phase::Draining) {
      ::close(it->fd);
      connections.erase(it);
      return true;
    }
  }
  return false;
}

void ViewServer::Impl::acceptAll(long long nowMs) {
  for (;;) {
    const int fd = ::accept(listenFd, nullptr, nullptr);
    if (fd < 0) {
      // Out of descriptors: make room by dropping the oldest waiting client, and
      // take the newcomer on the next round.
      if (errno == EMFILE || errno == ENFILE) dropOldestWaiting();
      return;
    }
    if (connections.size() >= cap && !dropOldestWaiting()) {
      ::close(fd);  // every connection is answering or streaming
      continue;
    }
    setNonBlocking(fd);
    Connection c;
    c.fd = aboveSelectRange(fd);
    c.deadlineMs = nowMs + kRequestWithinMs;
    connections.push_back(std::move(c));
  }
}

void ViewServer::Impl::answer(Connection& c, const std::string& request, long long nowMs) {
  c.phase = Connection::Phase::Answer;
  c.deadlineMs = nowMs + kAnswerWithinMs;
  const std::size_t lineEnd = request.find_first_of("\r\n");
  const std::string line = request.substr(0, lineEnd);
  const std::size_t sp1 = line.find(' ');
  const std::size_t sp2 = sp1 == std::string::npos ? std::string::npos : line.find(' ', sp1 + 1);
  if (sp2 == std::string::npos || line.compare(sp2 + 1, 5, "HTTP/") != 0) {
    c.out = errorResponse("400 Bad Request");
    return;
  }
  const std::string method = line.substr(0, sp1);
  std::string path = line.substr(sp1 + 1, sp2 - sp1 - 1);
  path = path.substr(0, path.find('?'));
  if (method != "GET" && method != "HEAD") {
    c.out = errorResponse("405 Method Not Allowed");
    return;
  }
  const bool withBody = method == "GET";
  const auto route = routes.find(path);
  if (route != routes.end()) {
    c.out = response("200 OK", route->second.contentType, route->second.body(), withBody);
    return;
  }
  const auto stream = streams.find(path);
  if (stream != streams.end()) {
    c.out = "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    if (withBody) {
      c.phase = Connection::Phase::Streaming;
      c.stream = &stream->second;
      c.nextEventMs = nowMs + stream->second.periodMs;
    }
    return;
  }
  c.out = errorResponse("404 Not Found");
}

bool ViewServer::Impl::readRequest(Connection& c, long long nowMs) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(c.fd, buffer, sizeof buffer, 0);
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    if (c.phase != Connection::Phase::Request) continue;  // past the request: discarded
    c.in.append(buffer, static_cast<std::size_t>(n));
    std::size_t end = c.in.find("\r\n\r\n");
    if (end == std::string::npos) end = c.in.find("\n\n");
    if (end != std::string::npos) {
      const std::string request = c.in.substr(0, end);
      c.in.clear();
      c.in.shrink_to_fit();
      answer(c, request, nowMs);
      continue;
    }
    if (c.in.size() > kMaxRequestBytes) {
      c.in.clear();
      c.phase = Connection::Phase::Answer;
      c.deadlineMs = nowMs + kAnswerWithinMs;
      c.out = errorResponse("431 Request Header Fields Too Large");
    }
  }
}

bool ViewServer::Impl::writeOut(Connection& c) {
  while (c.sent < c.out.size()) {
    const ssize_t n = ::send(c.fd, c.out.data() + c.sent, c.out.size() - c.sent, MSG_NOSIGNAL);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    c.sent += static_cast<std::size_t>(n);
  }
  c.out.clear();
  c.sent = 0;
  if (c.phase == Connection::Phase::Answer) {
    // Shut the sending side and wait for the client to close, so that a request
    // byte still unread cannot make the close reset the answer away.
    ::shutdown(c.fd, SHUT_WR);
    c.phase = Connection::Phase::Draining;
    c.deadlineMs = steadyMs() + kAnswerWithinMs;
  }
  return true;
}

void ViewServer::Impl::run() {
  pthread_setname_np(pthread_self(), "pc-view");
  std::vector<struct pollfd> polled;
  std::vector<std::list<Connection>::iterator> of;
  while (!stopping.load()) {
    long long nowMs = steadyMs();
    // Due events first, so that they are written in this round.
    long long wakeMs = nowMs + 100;
    for (auto it = connections.begin(); it != connections.end();) {
      Connection& c = *it;
      bool keep = nowMs < c.deadlineMs || c.phase == Connection::Phase::Streaming;
      if (keep && c.phase == Connection::Phase::Streaming && nowMs >= c.nextEventMs) {
        c.nextEventMs = nowMs + c.stream->periodMs;
        std::string text;
        // A client that does not read is not queued without end.
        if (c.out.size() > kStreamBacklogBytes) {
          keep = false;
        } else if (c.stream->next(&c.seen, &text)) {
          c.out += "data: " + text + "\n\n";
        }
      }
      if (!keep) {
        ::close(c.fd);
        it = connections.erase(it);
        continue;
      }
      wakeMs = std::min(wakeMs, c.phase == Connection::Phase::Streaming ? c.nextEventMs : c.deadlineMs);
      ++it;
    }
    polled.clear();
    of.clear();
    polled.push_back({wakeRead, POLLIN, 0});
    polled.push_back({listenFd, POLLIN, 0});
    for (auto it = connections.begin(); it != connections.end(); ++it) {
      const short events = static_cast<short>(POLLIN | (it->out.empty() ? 0 : POLLOUT));
      polled.push_back({it->fd, events, 0});
      of.push_back(it);
    }
    const int timeoutMs = static_cast<int>(std::max(0LL, wakeMs - nowMs));
    if (::poll(polled.data(), polled.size(), timeoutMs) < 0 && errno != EINTR) break;
    if (stopping.load()) break;
    nowMs = steadyMs();
    for (std::size_t k = 0; k < of.size(); ++k) {
      const short got = polled[k + 2].revents;
      if (got == 0) continue;
      Connection& c = *of[k];
      bool keep = true;
      if ((got & (POLLIN | POLLHUP | POLLERR)) != 0) keep = readRequest(c, nowMs);
      if (keep && !c.out.empty()) keep = writeOut(c);
      if (!keep) {
        ::close(c.fd);
        connections.erase(of[k]);
      }
    }
    if ((polled[1].revents & POLLIN) != 0) acceptAll(nowMs);
  }
  for (Connection& c : connections) ::close(c.fd);
  connections.clear();
}

ViewServer::ViewServer() : impl_(new Impl) {}

ViewServer::~ViewServer() {
  Impl& s = *impl_;
  if (s.serving) {
    s.stopping = true;
    const char wake = 1;
    if (::write(s.wakeWrite, &wake, 1) < 0) {
      // The thread sees the flag within its next 100 ms round.
    }
    s.thread.join();
  }
  for (int fd : {s.listenFd, s.wakeRead, s.wakeWrite}) {
    if (fd >= 0) ::close(fd);
  }
}

bool ViewServer::built() { return true; }

void ViewServer::route(const std::string& path, const std::string& contentType, std::function<std::string()> body) {
  impl_->routes[path] = Route{contentType, std::move(body)};
}

void ViewServer::stream(const std::string& path, int periodMs,
                        std::function<bool(std::uint64_t* seen, std::string* text)> next) {
  impl_->streams[path] = Stream{periodMs, std::move(next)};
}

bool ViewServer::open(const std::string& what, const std::string& address, std::uint16_t port, std::string* error,
                      bool* portInUse) {
  Impl& s = *impl_;
  *portInUse = false;
  const std::string name = what + " port " + std::to_string(port);
  struct sockaddr_in at;
  std::memset(&at, 0, sizeof at);
  at.sin_family = AF_INET;
  at.sin_port = htons(port);
  if (!resolveIpv4(address, &at.sin_addr)) {
    *error = "cannot listen on the " + name + ": " + address + " is no IPv4 address of this computer";
    return false;
  }
  s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s.listenFd < 0) {
    *error = "cannot listen on the " + name + ": " + std::strerror(errno);
    return false;
  }
  // SO_REUSEADDR so a restart finds the port free at once; not SO_REUSEPORT, which
  // would let a second program bind the same port and share its visitors.
  const int yes = 1;
  setsockopt(s.listenFd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  if (::bind(s.listenFd, reinterpret_cast<const struct sockaddr*>(&at), sizeof at) != 0 ||
      ::listen(s.listenFd, SOMAXCONN) != 0) {
    const int e = errno;
    *portInUse = e == EADDRINUSE;
    *error = *portInUse ? name + " (" + address + ") is already in use"
                        : "cannot listen on the " + name + ": " + std::strerror(e);
    ::close(s.listenFd);
    s.listenFd = -1;
    return false;
  }
  struct sockaddr_in bound;
  socklen_t length = sizeof bound;
  getsockname(s.listenFd, reinterpret_cast<struct sockaddr*>(&bound), &length);
  s.port = ntohs(bound.sin_port);
  setNonBlocking(s.listenFd);
  int wake[2];
  if (::pipe(wake) != 0) {
    *error = "cannot listen on the " + name + ": " + std::strerror(errno);
    return false;
  }
  s.wakeRead = wake[0];
  s.wakeWrite = wake[1];
  raiseDescriptorLimit();
  s.cap = connectionLimit();
  {
    StopSignalsBlocked blocked;
    s.thread = std::thread([&s] { s.run(); });
  }
  s.serving = true;
  return true;
}

bool ViewServer::serving() const { return impl_->serving; }
std::uint16_t ViewServer::port() const { return impl_->port; }
