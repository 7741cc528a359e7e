/*
 * Checks contrast_quantiles against a reference that clamps a copy of the band to the floor, sorts
 * it and reads the order statistics at a 2% rank from each end. The test sweeps band lengths and
 * four value shapes and demands exact equality.
 */
#include "analyze/contrast_quantiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

namespace kivolt {
namespace {

constexpr float kFloor = 1e-10f;

std::pair<float, float> sorted_quantiles(std::vector<float> v) {
  // Clamping before sorting makes every value below the floor tie at the floor.
  for (float& x : v) x = std::max(x, kFloor);
  // The rank is 2% of the length, rounded down and capped at the last index. For n=100, j=2, so
  // the valley is sorted[2] and the peak sorted[97]. For n=1, j=0 and both are the lone value.
  const size_t j = std::min(v.size() - 1,
                            static_cast<size_t>(0.02f * static_cast<float>(v.size())));
  std::sort(v.begin(), v.end());
  return {v[j], v[v.size() - 1 - j]};
}

// Every band length up to a whole spectrum, values that fall and rise along
// the band as spectra do, ties, and values below the floor.
TEST(ContrastQuantiles, AreTheOrderStatisticsOfTheSortedBand) {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  // Lengths step by 1 up to 70, then by 37 (107, 144, … 995).
  for (size_t n = 1; n <= 1025; n += (n < 70 ? 1 : 37)) {
    for (int shape = 0; shape < 4; ++shape) {
      std::vector<float> band(n);
      for (size_t k = 0; k < n; ++k) {
        // Shape 1 falls as 1/(1+k) and shape 2 rises with k; shapes 0 and 3 are flat before the
        // random factor.
        const float trend = shape == 1   ? 1.0f / (1.0f + static_cast<float>(k))
                            : shape == 2 ? static_cast<float>(k)
                                         : 1.0f;
        band[k] = trend * unit(random);
        // Values become multiples of 1e-12, at most 4e-12, all below the 1e-10 floor, so the whole
        // band ties at the floor.
        if (shape == 3) band[k] = std::round(band[k] * 4.0f) * 1e-12f;
      }
      const auto [valley, peak] = contrast_quantiles(band.data(), n, kFloor);
      const auto [want_valley, want_peak] = sorted_quantiles(band);
      EXPECT_EQ(valley, want_valley) << n << " " << shape;
      EXPECT_EQ(peak, want_peak) << n << " " << shape;
    }
  }
}

}  // namespace
}  // namespace kivolt
