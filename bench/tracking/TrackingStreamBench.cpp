// Cost of the tracking client on a realistic stream, against a hand-written reader
// that does the same work with the fastest standard tools.
//
// Per frame the stream holds STEP_START, FRAMENUMBER, one PARTICLE line per particle
// and STEP_STOP, each with checksum and CR LF, as the tracking server sends them. It
// is cut into chunks of 300 bytes, the most one TCP poll returns. Counters:
// bytes_per_second, and time_per_particle_line (all the time, frame lines
// included, divided by the PARTICLE lines).
//
//   tracking_bench --benchmark_counters_tabular=true
#include <benchmark/benchmark.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "MyTrackingClient.h"

namespace {

const int kFrames = 200;
const std::size_t kChunkBytes = 300;

struct Stream {
  std::vector<std::string> chunks;
  std::size_t bytes = 0;
  std::size_t particleLines = 0;  // per pass over all chunks
};

void AppendLine(std::string& out, const char* body) {
  unsigned int sum = 0;
  for (const char* p = body; *p != '\0'; ++p) {
    sum ^= static_cast<unsigned char>(*p);
  }
  char line[128];
  std::snprintf(line, sizeof line, "$%s*%02X\r\n", body, sum);
  out += line;
}

// Particles wander over a 640 x 480 image, most frames by a pixel or two (rejected
// steps), now and then by more (accepted steps with their arc tangent). Positions are
// written as the project's writer writes doubles: 6 significant digits.
const Stream& StreamFor(int particles) {
  static std::map<int, Stream> cache;
  auto found = cache.find(particles);
  if (found != cache.end()) {
    return found->second;
  }
  std::mt19937 rng(static_cast<unsigned int>(particles) * 7919u);
  std::uniform_real_distribution<double> place(20.0, 620.0);
  std::uniform_real_distribution<double> small(-1.5, 1.5);
  std::uniform_real_distribution<double> large(-8.0, 8.0);
  std::vector<double> x(static_cast<std::size_t>(particles));
  std::vector<double> y(static_cast<std::size_t>(particles));
  for (int i = 0; i < particles; ++i) {
    x[static_cast<std::size_t>(i)] = place(rng);
    y[static_cast<std::size_t>(i)] = place(rng) * 0.75;
  }
  std::string text;
  Stream stream;
  char body[96];
  for (int frame = 0; frame < kFrames; ++frame) {
    AppendLine(text, "STEP_START");
    std::snprintf(body, sizeof body, "FRAMENUMBER,%d", frame + 1000);
    AppendLine(text, body);
    for (int i = 0; i < particles; ++i) {
      const std::size_t k = static_cast<std::size_t>(i);
      const bool jump = rng() % 4 == 0;
      x[k] += jump ? large(rng) : small(rng);
      y[k] += jump ? large(rng) : small(rng);
      std::snprintf(body, sizeof body, "PARTICLE,%d,%g,%g", i, x[k], y[k]);
      AppendLine(text, body);
      ++stream.particleLines;
    }
    AppendLine(text, "STEP_STOP");
  }
  for (std::size_t pos = 0; pos < text.size(); pos += kChunkBytes) {
    stream.chunks.push_back(text.substr(pos, kChunkBytes));
  }
  stream.bytes = text.size();
  return cache.emplace(particles, std::move(stream)).first->second;
}

void SetCounters(benchmark::State& state, const Stream& stream) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(stream.bytes));
  // A rate of lines, inverted: seconds per line (shown with an SI prefix, "n").
  state.counters["time_per_particle_line"] = benchmark::Counter(
      static_cast<double>(stream.particleLines),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_ProcessData(benchmark::State& state) {
  const Stream& stream = StreamFor(static_cast<int>(state.range(0)));
  // As in the program, the client and the receive buffer are module-level objects,
  // and every chunk is first copied into the buffer, as the TCP poll delivers it.
  static MyTrackingClient client;
  static char received[2000];
  for (auto _ : state) {
    for (const std::string& chunk : stream.chunks) {
      std::memcpy(received, chunk.data(), chunk.size());
      client.processData(received, static_cast<int>(chunk.size()));
    }
    benchmark::DoNotOptimize(client.xPos);
    benchmark::ClobberMemory();
  }
  SetCounters(state, stream);
}

// The baseline: line ends found with memchr, the XOR checksum, fields split in
// place, id, x and y converted with std::from_chars, and the same table update.
class HandReader {
 public:
  static const int kMax = 100;
  double xPos[kMax] = {}, yPos[kMax] = {}, xPosPrev[kMax] = {}, yPosPrev[kMax] = {};
  double estOrient[kMax] = {}, estOrientPrev[kMax] = {};
  double pixelDist[kMax][5] = {};
  unsigned char pixelDistIndex[kMax] = {};
  unsigned int packetCount[kMax] = {};
  double pixelDistTemp = 0.0;
  unsigned int currentParticle = 0;
  int particleMessages = 0;
  int frameNumber = 0;

  HandReader() { carry_.reserve(2048); }

  void Feed(const char* data, std::size_t len) {
    const char* p = data;
    const char* end = data + len;
    if (!carry_.empty()) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', len));
      if (nl == nullptr) {
        carry_.append(p, end);
        return;
      }
      carry_.append(p, nl);
      Line(carry_.data(), carry_.data() + carry_.size());
      carry_.clear();
      p = nl + 1;
    }
    while (p < end) {
      const char* nl = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (nl == nullptr) {
        carry_.assign(p, end);
        return;
      }
      Line(p, nl);
      p = nl + 1;
    }
  }

 private:
  std::string carry_;

  static int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  void Line(const char* b, const char* e) {
    if (e > b && e[-1] == '\r') --e;
    if (b == e || *b != '$') return;
    ++b;
    const char* star = static_cast<const char*>(std::memchr(b, '*', static_cast<std::size_t>(e - b)));
    if (star != nullptr) {
      if (e - star < 3) return;
      unsigned int sum = 0;
      for (const char* p = b; p < star; ++p) sum ^= static_cast<unsigned char>(*p);
      const int hi = HexValue(star[1]);
      const int lo = HexValue(star[2]);
      if (hi < 0 || lo < 0 || static_cast<unsigned int>(hi * 16 + lo) != sum) return;
      e = star;
    }
    const char* fields[5] = {};
    const char* fieldEnds[5] = {};
    int count = 0;
    const char* p = b;
    while (count < 5) {
      const char* comma = static_cast<const char*>(std::memchr(p, ',', static_cast<std::size_t>(e - p)));
      fields[count] = p;
      fieldEnds[count] = comma != nullptr ? comma : e;
      ++count;
      if (comma == nullptr) break;
      p = comma + 1;
    }
    const std::size_t cmdLen = static_cast<std::size_t>(fieldEnds[0] - fields[0]);
    if (cmdLen == 8 && std::memcmp(fields[0], "PARTICLE", 8) == 0 && count >= 4) {
      int id = 0;
      double x = 0.0;
      double y = 0.0;
      std::from_chars(fields[1], fieldEnds[1], id);
      std::from_chars(fields[2], fieldEnds[2], x);
      std::from_chars(fields[3], fieldEnds[3], y);
      if (id < 0 || id >= kMax) return;
      Update(id, x, y);
    } else if (cmdLen == 11 && std::memcmp(fields[0], "FRAMENUMBER", 11) == 0 && count >= 2) {
      std::from_chars(fields[1], fieldEnds[1], frameNumber);
    } else if (cmdLen == 10 && std::memcmp(fields[0], "STEP_START", 10) == 0) {
      frameNumber = 0;
      particleMessages = 0;
    }
  }

  void Update(int id, double x, double y) {
    ++particleMessages;
    currentParticle = static_cast<unsigned int>(id);
    xPos[id] = x;
    yPos[id] = y;
    ++packetCount[id];
    const double dx = x - xPosPrev[id];
    const double dy = y - yPosPrev[id];
    pixelDistTemp = std::sqrt(dx * dx + dy * dy);
    if (pixelDistTemp >= 5.0) {
      estOrientPrev[id] = estOrient[id];
      double heading = std::atan2(-dy, dx) * 180.0 / 3.141592653589793;
      if (heading < 0.0) heading += 360.0;
      estOrient[id] = heading;
      pixelDist[id][pixelDistIndex[id]] = pixelDistTemp;
      pixelDistIndex[id] = pixelDistIndex[id] > 3 ? 0 : static_cast<unsigned char>(pixelDistIndex[id] + 1);
      xPosPrev[id] = x;
      yPosPrev[id] = y;
    }
  }
};

void BM_HandReaderBaseline(benchmark::State& state) {
  const Stream& stream = StreamFor(static_cast<int>(state.range(0)));
  static HandReader reader;
  static char received[2000];
  for (auto _ : state) {
    for (const std::string& chunk : stream.chunks) {
      std::memcpy(received, chunk.data(), chunk.size());
      reader.Feed(received, chunk.size());
    }
    benchmark::DoNotOptimize(reader.xPos);
    benchmark::ClobberMemory();
  }
  SetCounters(state, stream);
}

}  // namespace

BENCHMARK(BM_ProcessData)->Arg(1)->Arg(10)->Arg(100);
BENCHMARK(BM_HandReaderBaseline)->Arg(1)->Arg(10)->Arg(100);

BENCHMARK_MAIN();
