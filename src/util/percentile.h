// The nearest-rank percentile of a list of floats.
//
// Thread safety: pure function.
#pragma once

#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

namespace kivolt {

// The element at index min(round((count - 1) * q / 100), count - 1) of an
// ascending sorted copy, q in [0, 100]. Requires at least one value.
inline float percentile(std::span<const float> values, float q) {
  std::vector<float> sorted(values.begin(), values.end());
  std::sort(sorted.begin(), sorted.end());
  const float rank =
      std::round(static_cast<float>(sorted.size() - 1) * q / 100.0f);
  const size_t index = std::min(static_cast<size_t>(rank), sorted.size() - 1);
  return sorted[index];
}

}  // namespace kivolt
