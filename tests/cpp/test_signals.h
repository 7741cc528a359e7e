// Signals many tests draw from.
#pragma once

#include <random>
#include <vector>

namespace kivolt {

// n samples uniform in [-1, 1), the same for the same seed.
inline std::vector<float> random_signal(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  std::vector<float> y(n);
  for (float& v : y) v = dist(rng);
  return y;
}

}  // namespace kivolt
