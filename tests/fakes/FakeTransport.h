// A tracking connection for tests: chunks queued by the test (or produced on demand)
// come back from ReceiveTCP one per poll, and every poll advances a FakeClock, so the
// controller's timed phases run in fake time. Installed for its lifetime.
#pragma once

#include <deque>
#include <functional>
#include <string>

#include "FakeClock.h"
#include "NetworkConnection.h"

class FakeTransport : public TrackingTransport {
 public:
  // Called at each poll when the queue is empty; may queue chunks (e.g. from a
  // simulated world) or return without doing anything.
  using Producer = std::function<void(FakeTransport&)>;

  explicit FakeTransport(FakeClock& clock, std::int64_t msPerPoll = 1)
      : clock_(clock), msPerPoll_(msPerPoll) {
    setTrackingTransport(this);
  }
  ~FakeTransport() override { setTrackingTransport(nullptr); }

  void queue(const std::string& bytes) { chunks_.push_back(bytes); }
  // Queues a PARTICLE line with a valid checksum.
  void queueParticle(int id, double x, double y);
  void setProducer(Producer producer) { producer_ = std::move(producer); }
  // Makes every later receive report a closed connection (0).
  void closeByPeer() { closed_ = true; }
  void setOpenResult(signed char result) { openResult_ = result; }

  int opens = 0;
  int closes = 0;
  int receives = 0;

  signed char open(int port, const char* ipAddress) override;
  int receive(char* buffer, int maxLen) override;
  void close() override { ++closes; }
  int waitReadable(int timeoutMs, int extraFd) override;

  std::string lastIp;
  int lastPort = 0;

 private:
  FakeClock& clock_;
  std::int64_t msPerPoll_;
  std::deque<std::string> chunks_;
  Producer producer_;
  bool closed_ = false;
  signed char openResult_ = 0;
};
