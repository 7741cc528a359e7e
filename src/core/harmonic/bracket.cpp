#include "core/harmonic/bracket.h"

#include <algorithm>
#include <cmath>

#include "util/clamp.h"

namespace kivolt {

FrequencyGrid::FrequencyGrid(std::span<const float> freqs)
    : freqs_(freqs),
      sorted_(std::none_of(freqs.begin(), freqs.end(),
                           [](float f) { return std::isnan(f); }) &&
              std::is_sorted(freqs.begin(), freqs.end())) {}

size_t FrequencyGrid::last_at_or_below(float x) const {
  if (sorted_) {
    // In a sorted grid the rows at or below x are a prefix (none for NaN).
    if (std::isnan(x)) return 0;
    const auto end = std::upper_bound(freqs_.begin(), freqs_.end(), x);
    return end == freqs_.begin() ? 0 : static_cast<size_t>(end - freqs_.begin()) - 1;
  }
  size_t lo = 0;
  for (size_t j = 0; j < freqs_.size(); ++j) {
    if (freqs_[j] <= x) lo = j;
  }
  return lo;
}

Bracket FrequencyGrid::bracket(float x) const {
  Bracket b;
  b.lo = last_at_or_below(x);
  b.hi = std::min(freqs_.size() - 1, b.lo + 1);
  b.rising = freqs_[b.hi] > freqs_[b.lo];
  if (b.rising) {
    // A target below the grid is clamped to its first row.
    b.p = clamp01((x - freqs_[b.lo]) / (freqs_[b.hi] - freqs_[b.lo]));
  }
  return b;
}

}  // namespace kivolt
