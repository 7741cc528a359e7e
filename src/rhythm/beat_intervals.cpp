/*
 * Gives σ / μ of the gaps between neighbouring beat frames. Example: beats 0, 10, 30 give gaps 10
 * and 20, mean 15, σ 5 and a result of 1/3.
 */
#include "rhythm/beat_intervals.h"

#include <cmath>

namespace kivolt {

std::optional<float> beat_interval_variation(std::span<const size_t> beats) {
  if (beats.size() < 3) return std::nullopt;
  const size_t n = beats.size() - 1;
  const auto interval = [&](size_t i) {
    return static_cast<float>(beats[i + 1]) - static_cast<float>(beats[i]);
  };
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) sum += interval(i);
  const float mean = sum / static_cast<float>(n);
  // A mean that is not positive, as with repeated or descending frames, yields no value instead of
  // dividing by it.
  if (!(mean > 0.0f)) return std::nullopt;
  float squares = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float d = interval(i) - mean;
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<float>(n)) / mean;
}

}  // namespace kivolt
