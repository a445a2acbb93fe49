// Fuzzes the tracking stream: the line reader and the tracking client, fed the input
// in chunks whose sizes come from the input itself, since a TCP poll may cut the
// stream anywhere. Beyond the sanitizers' checks it checks that every message the
// reader hands on keeps within the reader's bounds, that the same bytes in one piece
// leave the client in the same state, and that a clean line after any noise is read.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <streambuf>

#include "MyTrackingClient.h"

namespace {

// The most bytes a field keeps: the reader cuts a longer one.
const std::size_t kMaxFieldBytes = 1023;

// Swallows the client's console output (a line per unknown command), so that the
// fuzzer does not spend its time in writes; every character still passes through.
class NullBuffer : public std::streambuf {
 protected:
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

void Fail(const char* what) {
  std::fprintf(stderr, "tracking stream fuzzer: %s\n", what);
  std::abort();
}

// A message holds no more than the line bounds allow, valid or not: the kept fields
// of a line are at most kMaxLineFields, each at most kMaxFieldBytes, and together
// with their separators at most kMaxLineBytes. (Leading empty fields and text after
// a zero byte are not kept, so the message may be shorter than its line.)
void CheckBounds(const CommunicationMessage& m) {
  if (m.mParameters.size() + 1 > static_cast<std::size_t>(MyTrackingClient::kMaxLineFields)) {
    Fail("a message holds more fields than a line may have");
  }
  std::size_t bytes = m.mCommand.size();
  if (m.mCommand.size() > kMaxFieldBytes) {
    Fail("a command is longer than a field may be");
  }
  for (const std::string& p : m.mParameters) {
    if (p.size() > kMaxFieldBytes) {
      Fail("a parameter is longer than a field may be");
    }
    bytes += 1 + p.size();
  }
  if (bytes > static_cast<std::size_t>(MyTrackingClient::kMaxLineBytes)) {
    Fail("a message holds more bytes than a line may have");
  }
}

class CheckedClient : public MyTrackingClient {
 public:
  void OnNMEAProcessMessage(CommunicationMessage* m, bool withchecksum) override {
    CheckBounds(*m);
    MyTrackingClient::OnNMEAProcessMessage(m, withchecksum);
  }
  void OnNMEAProcessMessageChecksumError(CommunicationMessage* m) override {
    CheckBounds(*m);
    MyTrackingClient::OnNMEAProcessMessageChecksumError(m);
  }
};

// Copies the bytes into a buffer of exactly their size, so that a read past the
// chunk's end is caught, and hands them to the client.
void Feed(MyTrackingClient& client, const char* bytes, std::size_t n) {
  std::unique_ptr<char[]> chunk(new char[n]);
  std::memcpy(chunk.get(), bytes, n);
  client.processData(chunk.get(), static_cast<int>(n));
}

template <typename T>
bool Same(const T& a, const T& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// Every part of the client's state that a message can change.
bool SameState(const MyTrackingClient& a, const MyTrackingClient& b) {
  return a.mParticleMessagesCount == b.mParticleMessagesCount &&
         a.mFrameNumber == b.mFrameNumber && Same(a.xPos, b.xPos) && Same(a.yPos, b.yPos) &&
         Same(a.xPosPrev, b.xPosPrev) && Same(a.yPosPrev, b.yPosPrev) &&
         Same(a.estOrient, b.estOrient) && Same(a.estOrientPrev, b.estOrientPrev) &&
         Same(a.pixelDist, b.pixelDist) && Same(a.pixelDistIndex, b.pixelDistIndex) &&
         Same(a.pixelDistTemp, b.pixelDistTemp) && a.currentParticle == b.currentParticle &&
         Same(a.packetCount, b.packetCount) && Same(a.reportSerial, b.reportSerial);
}

// The largest chunk, picked by the input's first byte: byte by byte, small cuts, and
// chunks up to what one TCP poll returns and beyond.
const std::size_t kLargestChunk[] = {1, 2, 7, 64, 300, 4096};

}  // namespace

// Every input frees two clients and a buffer per chunk. ASan keeps freed memory in
// quarantine, 256 MB by default, which alone would exceed the resident memory limit
// the fuzzer runs with to catch a reader that holds on to memory; a smaller
// quarantine still catches a use of a recently freed buffer.
extern "C" const char* __asan_default_options() { return "quarantine_size_mb=32"; }

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  static NullBuffer discard;
  std::cout.rdbuf(&discard);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) {
    return 0;
  }
  // The first byte plans the chunks (largest size and the seed of their sequence);
  // the rest is the stream.
  const std::uint8_t plan = data[0];
  const char* stream = reinterpret_cast<const char*>(data + 1);
  const std::size_t length = size - 1;

  auto whole = std::make_unique<CheckedClient>();
  Feed(*whole, stream, length);

  auto chunked = std::make_unique<CheckedClient>();
  const std::size_t largest = kLargestChunk[plan % (sizeof kLargestChunk / sizeof kLargestChunk[0])];
  std::uint32_t state = plan;
  for (std::size_t pos = 0; pos < length;) {
    state = state * 1103515245u + 12345u;
    const std::size_t n = std::min<std::size_t>(1 + (state >> 16) % largest, length - pos);
    Feed(*chunked, stream + pos, n);
    pos += n;
  }
  if (!SameState(*whole, *chunked)) {
    Fail("the same bytes in other chunks left another state");
  }

  // Whatever state the bytes left the reader in, two line ends put it between lines
  // (they end an open line or a missing checksum, or one is dropped after a wrong
  // high digit), and the next clean line is read.
  static const char kClean[] = "\n\n$FRAMENUMBER,271828\r\n";
  Feed(*chunked, kClean, sizeof kClean - 1);
  if (chunked->mFrameNumber != 271828) {
    Fail("a clean line after the input was not read");
  }
  return 0;
}
