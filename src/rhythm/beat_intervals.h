// How evenly beats (or any events) are spaced: the spread of the intervals
// between neighbouring positions relative to their mean.
//
// Thread safety: pure functions.
#pragma once

#include <cmath>
#include <cstddef>
#include <optional>
#include <span>

namespace kivolt {

// σ / μ of the intervals positions[i+1] - positions[i] (population
// deviation), when there are at least three positions and the mean interval
// is positive.
template <typename T>
std::optional<float> interval_variation(std::span<const T> positions) {
  if (positions.size() < 3) return std::nullopt;
  const size_t n = positions.size() - 1;
  const auto interval = [&](size_t i) {
    return static_cast<float>(positions[i + 1]) -
           static_cast<float>(positions[i]);
  };
  float sum = 0.0f;
  for (size_t i = 0; i < n; ++i) sum += interval(i);
  const float mean = sum / static_cast<float>(n);
  if (!(mean > 0.0f)) return std::nullopt;
  float squares = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float d = interval(i) - mean;
    squares += d * d;
  }
  return std::sqrt(squares / static_cast<float>(n)) / mean;
}

// interval_variation of beat frames.
inline std::optional<float> beat_interval_variation(
    std::span<const size_t> beats) {
  return interval_variation(beats);
}

}  // namespace kivolt
