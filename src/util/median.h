// The median of a list of floats.
//
// Thread safety: pure function.
#pragma once

#include <algorithm>
#include <span>
#include <vector>

namespace kivolt {

// The middle value of a sorted copy, or the mean of the two middle values of
// an even count. Requires at least one value.
inline float median(std::span<const float> values) {
  std::vector<float> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const size_t n = sorted.size();
  if (n % 2 == 1) return sorted[n / 2];
  return (sorted[n / 2 - 1] + sorted[n / 2]) / 2.0f;
}

}  // namespace kivolt
