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

  // Also installs the program's input wait: it returns at once when a chunk is
  // queued, else lets the wait's whole time pass on the fake clock.
  explicit FakeTransport(FakeClock& clock, std::int64_t msPerPoll = 1)
      : clock_(clock), msPerPoll_(msPerPoll) {
    setTrackingTransport(this);
    input_wait::setWaitSource([this](input_wait::NativeSocket, bool, int timeoutMs) { return wait(timeoutMs); });
  }
  ~FakeTransport() override {
    input_wait::setWaitSource({});
    setTrackingTransport(nullptr);
  }

  void queue(const std::string& bytes) { chunks_.push_back(bytes); }
  // Queues a PARTICLE line with a valid checksum.
  void queueParticle(int id, double x, double y);
  void setProducer(Producer producer) { producer_ = std::move(producer); }
  // Makes every later receive report a closed connection (0).
  void closeByPeer() { closed_ = true; }
  void setOpenResult(signed char result) { openResult_ = result; }
  // On: a receive takes every queued chunk that fits, as a socket returns all it
  // holds; off (the default): one chunk a receive.
  void setCoalescing(bool on) { coalescing_ = on; }
  // The next count opens are refused, as by a server not yet listening.
  void refuseOpens(int count) { refusals_ = count; }

  int opens = 0;
  int closes = 0;
  int receives = 0;

  signed char open(int port, const char* ipAddress) override;
  int receive(char* buffer, int maxLen) override;
  void close() override { ++closes; }
  input_wait::NativeSocket nativeSocket() const override { return input_wait::kNoSocket; }
  // The input wait's fake body: kTrackingReadable or 0.
  unsigned wait(int timeoutMs);

  std::string lastIp;
  int lastPort = 0;

 private:
  FakeClock& clock_;
  std::int64_t msPerPoll_;
  std::deque<std::string> chunks_;
  Producer producer_;
  bool closed_ = false;
  signed char openResult_ = 0;
  bool coalescing_ = false;
  int refusals_ = 0;
};
