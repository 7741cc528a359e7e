/*
 * Computes standard scores that pass NaN values through untouched, and the mean of the values at
 * each phase of a period; detect_downbeats sums the phase means of such scores.
 */
#include "rhythm/standard_scores.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace kivolt {
namespace {

// Deviations below this fraction of the values' size are rounding.
constexpr double kRelativeSpread = 1e-6;

}  // namespace

std::vector<float> standard_scores(std::span<const float> values) {
  double sum = 0.0, squares = 0.0, largest = 0.0;
  size_t count = 0;
  for (float v : values) {
    // NaN values count toward neither the mean nor the deviation.
    if (std::isnan(v)) continue;
    sum += v;
    largest = std::max(largest, std::fabs(static_cast<double>(v)));
    ++count;
  }
  if (count < 2) return {};
  const double mean = sum / static_cast<double>(count);
  for (float v : values) {
    if (!std::isnan(v)) squares += (v - mean) * (v - mean);
  }
  const double deviation = std::sqrt(squares / static_cast<double>(count));
  // A spread below a millionth of the largest magnitude counts as constant, e.g. values that are
  // all 5 apart from rounding, and gives an empty result.
  if (!(deviation > kRelativeSpread * largest) || !std::isfinite(deviation)) return {};
  std::vector<float> z(values.size());
  for (size_t i = 0; i < values.size(); ++i) {
    z[i] = std::isnan(values[i]) ? values[i]
                                 : static_cast<float>((values[i] - mean) / deviation);
  }
  return z;
}

std::vector<float> phase_means(std::span<const float> values, size_t period,
                               size_t phases) {
  // At most `period` means, each NaN until a value is counted.
  std::vector<float> means(std::min(period, phases),
                           std::numeric_limits<float>::quiet_NaN());
  for (size_t p = 0; p < means.size(); ++p) {
    double sum = 0.0;
    size_t count = 0;
    for (size_t i = p; i < values.size(); i = next_in_phase(i, period, values.size())) {
      if (std::isnan(values[i])) continue;
      sum += values[i];
      ++count;
    }
    // A phase with no values that are not NaN stays NaN.
    if (count > 0) means[p] = static_cast<float>(sum / static_cast<double>(count));
  }
  return means;
}

}  // namespace kivolt
