// The fixed pseudo-random phases that Griffin-Lim reconstructions start from:
// Marsaglia's xorshift64 generator (shifts 13, 7, 17) seeded with 42, one
// angle in [0, 2 pi) per draw.
//
// Thread safety: a plain value; each reconstruction owns its own generator,
// so every call with the same inputs draws the same phases.
#pragma once

#include <cstdint>

namespace kivolt {

class RandomPhase {
 public:
  // The next angle in radians, in [0, 2 pi].
  float next();

 private:
  // Fixed, so reconstructions are repeatable.
  static constexpr uint64_t kSeed = 42;

  uint64_t state_ = kSeed;
};

}  // namespace kivolt
