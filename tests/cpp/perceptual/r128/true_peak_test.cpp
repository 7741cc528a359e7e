#include "perceptual/r128/true_peak.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace kivolt {
namespace {

// The true peak as written plainly: a 48-tap Blackman-windowed sinc whose
// phases 1 to 3 are each normalised to a sum of 1 (in double), zeros beyond
// the ends, every value summed over its 12 taps in time order.
double plain_r128_true_peak(const std::vector<float>& y) {
  std::array<double, 48> h{};
  for (size_t k = 0; k < 48; ++k) {
    const double u = (static_cast<double>(k) - 24.0) / 4.0;
    const double sinc = std::abs(u) < 1e-12 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    const double w = 2.0 * M_PI * static_cast<double>(k) / 47.0;
    h[k] = sinc * (0.42 - 0.5 * std::cos(w) + 0.08 * std::cos(2.0 * w));
  }
  const auto n = static_cast<ptrdiff_t>(y.size());
  const auto at = [&](ptrdiff_t i) {
    return i < 0 || i >= n ? 0.0f : y[static_cast<size_t>(i)];
  };
  double peak = 0.0;
  for (ptrdiff_t i = 0; i < n; ++i) {
    peak = std::max(peak, static_cast<double>(std::abs(at(i))));
    for (size_t p = 1; p < 4; ++p) {
      double sum = 0.0;
      for (size_t m = 0; m < 12; ++m) sum += h[4 * m + p];
      float v = 0.0f;
      // Tap 4m + p weighs the sample 6 - m places from position i.
      for (ptrdiff_t t = 0; t < 12; ++t) {
        const auto m = static_cast<size_t>(11 - t);
        v += static_cast<float>(h[4 * m + p] / sum) * at(i - 5 + t);
      }
      peak = std::max(peak, static_cast<double>(std::abs(v)));
    }
  }
  return peak;
}

// Scanned in pieces of any length, over a channel beside another (here
// silent), with quiet stretches before and after a loud sample: the largest
// interpolated value, bit for bit, whichever stretches are passed over.
TEST(R128TruePeak, IsItsFormulaBitForBit) {
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> quiet(-0.4f, 0.4f);
  constexpr size_t before = TruePeak::kReachBefore;
  for (size_t n : {size_t{1}, size_t{7}, size_t{300}, size_t{5000}}) {
    for (size_t loud = 0; loud < n; loud += 1 + n / 5) {
      std::vector<float> y(n);
      for (float& v : y) v = quiet(rng);
      y[loud] = loud % 2 == 0 ? 0.97f : -0.97f;
      // Silence around the stream, as the meter keeps it.
      std::vector<float> interleaved(2 * (before + n + TruePeak::kReachAfter));
      for (size_t i = 0; i < n; ++i) interleaved[2 * (before + i)] = y[i];
      TruePeak peak;
      std::uniform_int_distribution<size_t> piece(0, 700);
      for (size_t done = 0; done < n;) {
        const size_t count = std::min(n - done, piece(rng));
        peak.scan(interleaved.data(), before + done, before + done + count, 2);
        done += count;
      }
      EXPECT_EQ(peak.true_peak(), plain_r128_true_peak(y)) << n << " " << loud;
      EXPECT_EQ(peak.sample_peak(), 0.97f);
    }
  }
}

}  // namespace
}  // namespace kivolt
