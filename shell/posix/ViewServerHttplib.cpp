// The view server over cpp-httplib, which Debian ships for this system only. Each
// connection has a thread of its own, up to kMaxConnections: an idle or trickling
// client then never keeps a fresh request waiting, and its thread ends with the
// library's timeouts.
#define CPPHTTPLIB_USE_POLL  // select() breaks past 1,024 descriptors
#include <httplib.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "ViewServer.h"

namespace {

// Blocks the stop signals in the calling thread until destroyed. Threads started
// meanwhile inherit the mask, so SIGINT and SIGTERM land on the program's own
// thread and end its wait at once instead of landing on a server thread.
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

// A crowd of idle clients needs a descriptor each: the soft limit (often 1024) is
// raised to the hard one, as far as the server would use. The descriptors below
// FD_SETSIZE still go first, so a library that waits with select() (libmosquitto's
// loop thread) must have opened its socket before a crowd takes them.
void raiseDescriptorLimit() {
  struct rlimit limit;
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  const rlim_t wanted = static_cast<rlim_t>(ViewServer::kMaxConnections) + 256;
  if (limit.rlim_cur >= wanted) return;
  limit.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min(wanted, limit.rlim_max);
  setrlimit(RLIMIT_NOFILE, &limit);
}

// The connections served at once: kMaxConnections, or fewer when the descriptor
// limit is lower, leaving room for the program's own files.
std::size_t connectionLimit() {
  struct rlimit limit;
  std::size_t cap = ViewServer::kMaxConnections;
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    const std::size_t room = limit.rlim_cur > 160 ? static_cast<std::size_t>(limit.rlim_cur) - 128 : 32;
    cap = std::min(cap, room);
  }
  return cap;
}

// A thread for each connection the library hands over, up to the cap; at the cap
// the library's accepting thread waits here until one ends, so further clients wait
// in the kernel's backlog. A thread ends with its connection.
class ThreadPerConnection {
 public:
  void setCap(std::size_t cap) { cap_ = cap; }
  void enqueue(std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return running_ < cap_ || stopping_; });
    joinFinished(lock);
    ++running_;
    threads_.emplace_front();
    const auto self = threads_.begin();
    // Its end is recorded under the lock held here, so after the assignment.
    *self = std::thread([this, self, fn = std::move(fn)] {
      // Named, so a measurement can tell the view's threads from the program's.
      pthread_setname_np(pthread_self(), "pc-view");
      fn();
      std::lock_guard<std::mutex> done(mutex_);
      --running_;
      finished_.push_back(self);
      room_.notify_one();
    });
  }
  // Lets a waiting enqueue() through, so the accepting thread can see the stop.
  void releaseAccept() {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    room_.notify_all();
  }
  void joinAll() {
    std::unique_lock<std::mutex> lock(mutex_);
    stopping_ = true;
    room_.notify_all();
    for (;;) {
      std::vector<std::thread> all;
      for (std::thread& t : threads_) {
        if (t.joinable()) all.push_back(std::move(t));
      }
      if (all.empty()) break;
      lock.unlock();
      for (std::thread& t : all) t.join();
      lock.lock();
    }
    threads_.clear();
    finished_.clear();
  }

 private:
  using Threads = std::list<std::thread>;
  // Joins the threads whose connection has ended (each has left its body).
  void joinFinished(std::unique_lock<std::mutex>& lock) {
    std::vector<std::thread> done;
    for (Threads::iterator it : finished_) {
      if (it->joinable()) done.push_back(std::move(*it));
      threads_.erase(it);
    }
    finished_.clear();
    lock.unlock();
    for (std::thread& t : done) t.join();
    lock.lock();
  }

  std::mutex mutex_;
  std::condition_variable room_;
  Threads threads_;                      // one a connection, running or ended
  std::vector<Threads::iterator> finished_;  // ended, to be joined
  std::size_t running_ = 0;
  std::size_t cap_ = ViewServer::kMaxConnections;
  bool stopping_ = false;
};

// What the library asks of its task queue, handed to the threads the server owns:
// the library deletes its queue on its own thread when it stops, while the server
// must still reach the threads to let a waiting accept through.
class ConnectionQueue : public httplib::TaskQueue {
 public:
  explicit ConnectionQueue(ThreadPerConnection* threads) : threads_(threads) {}
  void enqueue(std::function<void()> fn) override { threads_->enqueue(std::move(fn)); }
  void shutdown() override { threads_->joinAll(); }

 private:
  ThreadPerConnection* threads_;
};

// Ends every connection accepted on the server's address at once: the library's
// idle wait and a client's trickled request would otherwise hold the server's stop.
void shutDownConnections(const struct sockaddr_in& server) {
  struct rlimit limit;
  const int highest = getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                          ? static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 1 << 16))
                          : 1 << 16;
  for (int fd = 3; fd < highest; ++fd) {
    struct sockaddr_in local;
    socklen_t length = sizeof local;
    if (getsockname(fd, reinterpret_cast<struct sockaddr*>(&local), &length) != 0 || length != sizeof local) continue;
    if (local.sin_family != AF_INET || local.sin_port != server.sin_port ||
        (server.sin_addr.s_addr != htonl(INADDR_ANY) && local.sin_addr.s_addr != server.sin_addr.s_addr)) {
      continue;
    }
    int listening = 0;
    socklen_t size = sizeof listening;
    if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || listening != 0) continue;
    ::shutdown(fd, SHUT_RDWR);
  }
}

// Sends the body as it is. The library compresses a body given whole with brotli at
// its highest quality whenever the browser accepts that (tens of ms of CPU for a
// large state); a body given by a provider of known length it sends unchanged.
void sendUncompressed(httplib::Response& response, std::string body, const std::string& contentType) {
  const auto text = std::make_shared<const std::string>(std::move(body));
  response.set_header("Cache-Control", "no-store");
  response.set_content_provider(text->size(), contentType.c_str(),
                                [text](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                  return sink.write(text->data() + offset, length);
                                });
}

}  // namespace

struct ViewServer::Impl {
  ThreadPerConnection threads;  // first: it outlives the server that hands it connections
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> listenEnded{false};
  std::uint16_t port = 0;
  int listenFd = -1;
  struct sockaddr_in address {};  // where it listens, to tell its connections by
  bool serving = false;
};

ViewServer::ViewServer() : impl_(new Impl) {}

ViewServer::~ViewServer() {
  Impl& s = *impl_;
  if (!s.serving) return;
  s.threads.releaseAccept();
  s.http.stop();
  shutDownConnections(s.address);
  if (s.thread.joinable()) s.thread.join();
  s.threads.joinAll();
}

bool ViewServer::built() { return true; }

void ViewServer::route(const std::string& path, const std::string& contentType, std::function<std::string()> body) {
  impl_->http.Get(path, [contentType, body](const httplib::Request&, httplib::Response& response) {
    sendUncompressed(response, body(), contentType);
  });
}

void ViewServer::stream(const std::string& path, int periodMs,
                        std::function<bool(std::uint64_t* seen, std::string* text)> next) {
  impl_->http.Get(path, [periodMs, next](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    auto seen = std::make_shared<std::uint64_t>(0);
    // Without a length the events go out as they are, until the connection closes.
    response.set_content_provider(
        "text/event-stream", [periodMs, next, seen](std::size_t, httplib::DataSink& sink) {
          // The library calls again after each return, until the client is gone or
          // the server stops.
          std::this_thread::sleep_for(std::chrono::milliseconds(periodMs));
          std::string text;
          if (!next(seen.get(), &text)) return true;
          const std::string event = "data: " + text + "\n\n";
          return sink.write(event.data(), event.size());
        });
  });
}

bool ViewServer::open(const std::string& what, const std::string& address, std::uint16_t port, std::string* error,
                      bool* portInUse) {
  Impl& s = *impl_;
  // SO_REUSEADDR so a restart finds the port free at once. The library's default
  // adds SO_REUSEPORT, which would let a second program bind the same port and
  // share its visitors.
  s.http.set_socket_options([&s](socket_t fd) {
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    s.listenFd = fd;
  });
  // Other methods are refused without reading what they send.
  const auto refuse = [](const httplib::Request&, httplib::Response& response, const httplib::ContentReader&) {
    response.status = 405;
  };
  s.http.Post(".*", refuse).Put(".*", refuse).Patch(".*", refuse).Delete(".*", refuse);
  s.http.Options(".*", [](const httplib::Request&, httplib::Response& response) { response.status = 405; });
  s.http.new_task_queue = [&s] { return new ConnectionQueue(&s.threads); };
  // One request per connection: between kept-alive requests the library polls the
  // socket every 10 ms, and a new loopback connection per poll costs far less.
  s.http.set_keep_alive_max_count(1);
  // A browser sends its request at once: a client silent this long is cut, before
  // its first byte and between bytes [s].
  s.http.set_keep_alive_timeout(kRequestWithinMs / 1000);
  s.http.set_read_timeout(std::chrono::milliseconds(kRequestWithinMs));
  s.http.set_write_timeout(std::chrono::milliseconds(kAnswerWithinMs));

  const std::string name = what + " port " + std::to_string(port);
  errno = 0;
  // bind_to_any_port returns the port the system chose, or -1.
  const int bound = port == 0 ? s.http.bind_to_any_port(address.c_str())
                              : (s.http.bind_to_port(address.c_str(), port) ? port : -1);
  if (bound <= 0) {
    // The library closes the socket after a failed bind, which leaves errno as bind() set it.
    const int e = errno;
    *portInUse = e == EADDRINUSE;
    *error = *portInUse ? name + " (" + address + ") is already in use"
                        : "cannot listen on the " + name + (e != 0 ? std::string(": ") + std::strerror(e) : "");
    return false;
  }
  s.port = static_cast<std::uint16_t>(bound);
  raiseDescriptorLimit();
  s.threads.setCap(connectionLimit());
  // The library listens with a backlog of 5: a crowd that connects at once would
  // overflow it, and a dropped connection attempt is retried only after a second.
  // Listening again on the socket enlarges the backlog.
  if (s.listenFd >= 0) {
    ::listen(s.listenFd, SOMAXCONN);
    socklen_t length = sizeof s.address;
    getsockname(s.listenFd, reinterpret_cast<struct sockaddr*>(&s.address), &length);
  }
  {
    StopSignalsBlocked blocked;
    s.thread = std::thread([&s] {
      pthread_setname_np(pthread_self(), "pc-view");
      s.http.listen_after_bind();
      s.listenEnded = true;
    });
  }
  // The library's stop() does nothing before its loop runs, so a run that ends at
  // once would wait for ever for this thread to end.
  while (!s.http.is_running() && !s.listenEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (s.listenEnded) {
    *error = "cannot listen on the " + name;
    *portInUse = false;
    s.thread.join();
    return false;
  }
  s.serving = true;
  return true;
}

bool ViewServer::serving() const { return impl_->serving; }
std::uint16_t ViewServer::port() const { return impl_->port; }
