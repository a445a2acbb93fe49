// The view server over cpp-httplib, which Debian ships for this system only.
#include <httplib.h>
#include <pthread.h>
#include <sys/socket.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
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

// The library's pool queues every accepted connection for a worker without a
// bound. This one has a worker per connection up to the cap, and at the cap the
// library's accepting thread waits here for a free worker, so further clients wait
// in the kernel's backlog (or are refused once it is full) instead of holding
// descriptors in a queue.
class CappedPool {
 public:
  void start(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  void enqueue(std::function<void()> fn) {
    std::unique_lock<std::mutex> lock(mutex_);
    room_.wait(lock, [this] { return busy_ + jobs_.size() < threads_.size() || stopping_; });
    jobs_.push_back(std::move(fn));
    ready_.notify_one();
  }
  void shutdown() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    ready_.notify_all();
    room_.notify_all();
    for (std::thread& t : threads_) t.join();
    threads_.clear();
  }
  // Lets a waiting enqueue() through, so the accepting thread can see the stop.
  void releaseAccept() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
    }
    room_.notify_all();
  }

 private:
  void work() {
    // Named, so a measurement can tell the view's threads from the program's.
    pthread_setname_np(pthread_self(), "pc-view");
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
      if (jobs_.empty()) return;  // stopping, and every connection served
      std::function<void()> job = std::move(jobs_.front());
      jobs_.erase(jobs_.begin());
      ++busy_;
      lock.unlock();
      job();
      lock.lock();
      --busy_;
      room_.notify_one();
    }
  }

  std::mutex mutex_;
  std::condition_variable ready_;
  std::condition_variable room_;
  std::vector<std::function<void()>> jobs_;
  std::size_t busy_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

// What the library asks of its task queue, handed to the pool the server owns: the
// library deletes its queue on its own thread when it stops, while the server must
// still reach the pool to let a waiting accept through.
class PoolQueue : public httplib::TaskQueue {
 public:
  explicit PoolQueue(CappedPool* pool) : pool_(pool) {}
  void enqueue(std::function<void()> fn) override { pool_->enqueue(std::move(fn)); }
  void shutdown() override { pool_->shutdown(); }

 private:
  CappedPool* pool_;
};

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
  CappedPool pool;  // first: it outlives the server that hands it connections
  httplib::Server http;
  std::thread thread;
  std::atomic<bool> listenEnded{false};
  std::uint16_t port = 0;
  int listenFd = -1;
  bool serving = false;
};

ViewServer::ViewServer() : impl_(new Impl) {}

ViewServer::~ViewServer() {
  if (!impl_->serving) return;
  impl_->pool.releaseAccept();
  impl_->http.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

bool ViewServer::built() { return true; }

void ViewServer::route(const std::string& path, const std::string& contentType,
                       std::function<std::string()> body) {
  impl_->http.Get(path, [contentType, body](const httplib::Request&, httplib::Response& response) {
    sendUncompressed(response, body(), contentType);
  });
}

void ViewServer::stream(const std::string& path, int periodMs,
                        std::function<bool(std::uint64_t* seen, std::string* text)> next) {
  impl_->http.Get(path, [periodMs, next](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    auto seen = std::make_shared<std::uint64_t>(0);
    response.set_chunked_content_provider(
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

bool ViewServer::open(const std::string& what, const std::string& address, std::uint16_t port,
                      std::string* error, bool* portInUse) {
  Impl& s = *impl_;
  // SO_REUSEADDR so a restart finds the port free at once. The library's default
  // adds SO_REUSEPORT, which would let a second program bind the same port and
  // share its visitors.
  s.http.set_socket_options([&s](socket_t fd) {
    const int yes = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    s.listenFd = fd;
  });
  s.http.new_task_queue = [&s] {
    s.pool.start(kConnectionCap);
    return new PoolQueue(&s.pool);
  };
  // One request per connection. Between kept-alive requests the library polls the
  // socket every 10 ms, which cost a page polling 20 times a second about 1 % of a
  // core; a new loopback connection per poll costs far less.
  s.http.set_keep_alive_max_count(1);
  // The longest a connection waits for its request's first byte [s].
  s.http.set_keep_alive_timeout(1);
  s.http.set_read_timeout(std::chrono::milliseconds(kReadTimeoutMs));
  s.http.set_write_timeout(std::chrono::seconds(1));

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
  // The library listens with a backlog of 5: a hundred clients that reconnect at
  // once would overflow it, and a dropped connection attempt is retried only after
  // a second. Listening again on the socket enlarges the backlog.
  if (s.listenFd >= 0) ::listen(s.listenFd, kConnectionCap);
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
