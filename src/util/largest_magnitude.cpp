/*
 * Takes the largest magnitude by clearing each float's sign bit and comparing the bit patterns as
 * integers, which order as the magnitudes do. Patterns above infinity's are NaN and count as zero.
 * largest_magnitudes runs the same scan over consecutive blocks.
 */
#include "util/largest_magnitude.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {

namespace {

[[gnu::always_inline]] inline float largest_of(const float* data,
                                               size_t count) {
  constexpr int32_t kMagnitude = 0x7fffffff;
  constexpr int32_t kInfinity = 0x7f800000;
  int32_t largest = 0;
  for (size_t i = 0; i < count; ++i) {
    const int32_t bits = std::bit_cast<int32_t>(data[i]) & kMagnitude;
    // A NaN counts as zero, so an empty or all-NaN input returns the starting 0.
    const int32_t counted = bits > kInfinity ? 0 : bits;
    largest = counted > largest ? counted : largest;
  }
  return std::bit_cast<float>(largest);
}

}  // namespace

KIVOLT_VECTOR_VERSIONS float largest_magnitude(std::span<const float> x) {
  return largest_of(x.data(), x.size());
}

KIVOLT_VECTOR_VERSIONS void largest_magnitudes(std::span<const float> x,
                                               size_t block,
                                               std::span<float> out) {
  // Example: 10 samples in blocks of 4 start at 0, 4 and 8, and the last run holds only 2 samples,
  // so `out` gets 3 values.
  for (size_t i = 0, start = 0; start < x.size(); ++i, start += block) {
    out[i] = largest_of(x.data() + start, std::min(block, x.size() - start));
  }
}

}  // namespace kivolt
