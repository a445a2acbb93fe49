// Seeded random numbers whose sequence depends only on the seed: the engine is the
// exactly specified mt19937 and the conversions below are our own, so a seeded run
// gives the same trace with any standard library.
#pragma once

#include <cstdint>
#include <random>

namespace sim {

class Rng {
 public:
  explicit Rng(std::uint32_t seed) : engine_(seed) {}
  // Uniform in [0, 1), 32 bits of resolution.
  double uniform() { return static_cast<double>(engine_()) / 4294967296.0; }
  // Standard normal (Box-Muller, one value per call).
  double normal();
  bool chance(double probability) { return probability > 0.0 && uniform() < probability; }

 private:
  std::mt19937 engine_;
};

}  // namespace sim
