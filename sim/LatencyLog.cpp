#include "LatencyLog.h"


namespace sim {

namespace {
const char* const kHeader = "frame,frame_write_ns,wheel_set_ns,arrival_ns\n";
// A controller that never answers must not make the queue grow without bound:
// older frames are written out unanswered.
constexpr std::size_t kMaxPending = 10000;

// A frame no wheel command answered: its two timing columns stay empty.
void writeUnanswered(std::FILE* file, std::uint32_t frame, std::int64_t writeNs) {
  std::fprintf(file, "%u,%lld,,\n", static_cast<unsigned>(frame), static_cast<long long>(writeNs));
}
}  // namespace

LatencyLog::~LatencyLog() { close(); }

bool LatencyLog::open(const std::string& path, std::string* error) {
  close();
  return out_.open(path, kHeader, "latency", error);
}

void LatencyLog::attach(std::FILE* stream) {
  close();
  out_.attach(stream, kHeader);
}

void LatencyLog::frameWritten(std::uint32_t frame, std::int64_t writeNs) {
  std::FILE* file = out_.stream();
  if (!file) return;
  if (pending_.size() >= kMaxPending) {
    const Pending old = pending_.front();
    pending_.pop_front();
    writeUnanswered(file, old.frame, old.writeNs);
  }
  pending_.push_back({frame, writeNs});
}

void LatencyLog::wheelCommand(std::int64_t wheelSetNs, std::int64_t arrivalNs) {
  std::FILE* file = out_.stream();
  if (!file || wheelSetNs <= 0) return;
  // Frames are queued in write order, so the ones this datagram answers are a prefix.
  while (!pending_.empty() && pending_.front().writeNs < wheelSetNs) {
    const Pending p = pending_.front();
    pending_.pop_front();
    std::fprintf(file, "%u,%lld,%lld,%lld\n", static_cast<unsigned>(p.frame),
                 static_cast<long long>(p.writeNs), static_cast<long long>(wheelSetNs),
                 static_cast<long long>(arrivalNs));
  }
}

void LatencyLog::close() {
  std::FILE* file = out_.stream();
  if (!file) return;
  for (const Pending& p : pending_) writeUnanswered(file, p.frame, p.writeNs);
  pending_.clear();
  out_.close();
}

}  // namespace sim
