#include "FakeTransport.h"

#include <cstdio>
#include <cstring>

void FakeTransport::queueParticle(int id, double x, double y) {
  char body[128];
  std::snprintf(body, sizeof body, "PARTICLE,%d,%.2f,%.2f", id, x, y);
  unsigned char sum = 0;
  // XOR of the bytes between $ and *, sent as two hex digits: a body "AB" would give 41 ^ 42 = 03.
  for (const char* p = body; *p != '\0'; ++p) sum = static_cast<unsigned char>(sum ^ static_cast<unsigned char>(*p));
  char line[160];
  std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
  queue(line);
}

signed char FakeTransport::open(int port, const char* ipAddress) {
  ++opens;
  lastPort = port;
  lastIp = ipAddress != nullptr ? ipAddress : "";
  if (refusals_ > 0) {
    --refusals_;
    return -1;
  }
  return openResult_;
}

int FakeTransport::receive(char* buffer, int maxLen) {
  ++receives;
  clock_.advanceMs(msPerPoll_);
  if (closed_) return 0;
  if (chunks_.empty() && producer_) producer_(*this);
  if (chunks_.empty()) return -1;
  int total = 0;
  do {
    std::string& front = chunks_.front();
    const int room = maxLen - total;
    const int n = static_cast<int>(front.size()) < room ? static_cast<int>(front.size()) : room;
    std::memcpy(buffer + total, front.data(), static_cast<size_t>(n));
    total += n;
    if (n == static_cast<int>(front.size())) {
      chunks_.pop_front();
    } else {
      front.erase(0, static_cast<size_t>(n));
    }
  } while (coalescing_ && total < maxLen && !chunks_.empty());
  return total;
}

unsigned FakeTransport::wait(int timeoutMs) {
  if (!chunks_.empty() || closed_) return input_wait::kTrackingReadable;
  // Nothing queued: the wait would run out in real time, so let fake time pass.
  clock_.advanceMs(timeoutMs);
  return 0;
}
