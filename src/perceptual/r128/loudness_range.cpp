/*
 * Gates the short-term values in two passes, the second against the energy mean of what passed the
 * first. The range is then the difference between two interpolated percentiles of the values that
 * remain.
 */
#include "perceptual/r128/loudness_range.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivolt {
namespace {

constexpr double kAbsoluteGateLufs = -70.0;
constexpr double kRelativeGateLu = -20.0;
constexpr double kLowPercentile = 0.10;
constexpr double kHighPercentile = 0.95;

// These two convert between LUFS and mean square with the same -0.691 offset in both directions,
// so a mean of energies reads back in LUFS.
double energy(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

double lufs(double mean_energy) { return 10.0 * std::log10(mean_energy) - 0.691; }

// The value at `share` of the sorted `values`, interpolated between ranks.
double percentile(const std::vector<double>& values, double share) {
  // With 11 sorted values and a share of 0.95, position is 9.5, so the result lies midway between
  // the values at ranks 9 and 10.
  const double position = share * static_cast<double>(values.size() - 1);
  const size_t below = static_cast<size_t>(position);
  const size_t above = std::min(values.size() - 1, below + 1);
  const double fraction = position - static_cast<double>(below);
  return values[below] * (1.0 - fraction) + values[above] * fraction;
}

}  // namespace

double loudness_range_lu(std::span<const double> short_term_lufs) {
  std::vector<double> kept;
  double total = 0.0;
  for (double value : short_term_lufs) {
    if (value > kAbsoluteGateLufs) {
      kept.push_back(value);
      total += energy(value);
    }
  }
  if (kept.size() < 2) return 0.0;
  const double gate =
      lufs(total / static_cast<double>(kept.size())) + kRelativeGateLu;
  // A value exactly at the gate is kept, while the absolute gate above drops a value of exactly
  // -70.
  std::erase_if(kept, [gate](double value) { return value < gate; });
  if (kept.size() < 2) return 0.0;
  std::sort(kept.begin(), kept.end());
  return std::max(0.0, percentile(kept, kHighPercentile) -
                           percentile(kept, kLowPercentile));
}

}  // namespace kivolt
