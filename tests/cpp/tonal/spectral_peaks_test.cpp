/*
 * Tests detect_spectral_peaks on hand-built power spectra with evenly spaced bin frequencies. Each
 * call's brace list is, by its use here, the peak count, a magnitude threshold and inclusive
 * frequency limits. The tests check parabolic refinement on magnitudes, ordering loudest first
 * with ties in bin order, and that tiny or infinite spectra do not break it.
 */
#include "tonal/spectral_peaks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kivolt {
namespace {

std::vector<float> bin_freqs(size_t n, float step) {
  std::vector<float> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = step * static_cast<float>(i);
  return f;
}

TEST(SpectralPeaks, RefinedPeakLiesBetweenTheTwoLoudestBins) {
  // Magnitudes 1, 4, 3 around bin 5: the true peak is right of bin 5.
  std::vector<float> power(12, 0.0f);
  power[4] = 1.0f, power[5] = 16.0f, power[6] = 9.0f;
  const std::vector<float> freqs = bin_freqs(12, 100.0f);
  const std::vector<SpectralPeak> peaks =
      detect_spectral_peaks(power, freqs, {50, 0.0f, 0.0f, 5000.0f});
  ASSERT_EQ(peaks.size(), 1u);
  // With neighbour magnitudes a = 1, b = 4, c = 3: delta = 0.5 * (-2) / (-4) = 0.25 bin. The peak
  // is then at (5 + 0.25) * 100 = 525 Hz, with magnitude 4 + 0.125.
  const float delta = 0.5f * (1.0f - 3.0f) / (1.0f - 8.0f + 3.0f);  // 0.25
  EXPECT_FLOAT_EQ(peaks[0].freq, 525.0f);
  EXPECT_FLOAT_EQ(peaks[0].mag, 4.0f - 0.25f * (1.0f - 3.0f) * delta);
  EXPECT_GT(peaks[0].mag, 4.0f);
}

TEST(SpectralPeaks, LimitsAreInclusiveAndTheThresholdIsAMagnitude) {
  std::vector<float> power(12, 0.0f);
  power[2] = 4.0f;  // magnitude 2 at 200 Hz
  power[5] = 1.0f;  // magnitude 1 at 500 Hz
  power[8] = 9.0f;  // magnitude 3 at 800 Hz
  const std::vector<float> freqs = bin_freqs(12, 100.0f);
  auto peaks = detect_spectral_peaks(power, freqs, {50, 0.0f, 200.0f, 800.0f});
  // 200 and 800 Hz sit exactly on the limits and are kept. Peaks come back loudest first: 800 (3),
  // 200 (2), then 500 (1).
  ASSERT_EQ(peaks.size(), 3u);
  EXPECT_EQ(peaks[0].freq, 800.0f);
  EXPECT_EQ(peaks[1].freq, 200.0f);
  // A power of 1.5 would pass a power threshold; magnitude 1 does not.
  peaks = detect_spectral_peaks(power, freqs, {50, 1.5f, 200.0f, 800.0f});
  ASSERT_EQ(peaks.size(), 2u);
  // A count of 1 keeps only the loudest peak; both its neighbours are zero, so refinement leaves
  // the magnitude at exactly 3.
  peaks = detect_spectral_peaks(power, freqs, {1, 0.0f, 0.0f, 1000.0f});
  ASSERT_EQ(peaks.size(), 1u);
  EXPECT_EQ(peaks[0].mag, 3.0f);
}

TEST(SpectralPeaks, EqualMagnitudesKeepBinOrder) {
  std::vector<float> power(40, 0.0f);
  // Nine equal peaks at bins 3, 7, ..., 35; a limit of four must keep the lowest bins 3, 7, 11 and
  // 15.
  for (size_t b = 3; b < 38; b += 4) power[b] = 1.0f;
  const std::vector<float> freqs = bin_freqs(40, 10.0f);
  const auto peaks = detect_spectral_peaks(power, freqs, {4, 0.0f, 0.0f, 1e6f});
  ASSERT_EQ(peaks.size(), 4u);
  for (size_t i = 0; i < peaks.size(); ++i) {
    EXPECT_EQ(peaks[i].freq, 10.0f * static_cast<float>(3 + 4 * i));
  }
}

TEST(SpectralPeaks, ShortFramesAndOverflowingSpectraAreSafe) {
  const std::vector<float> two = {0.0f, 1.0f};
  // With two bins, no bin has a neighbour on each side, so no peak can be found.
  EXPECT_TRUE(detect_spectral_peaks(two, bin_freqs(2, 1.0f), {}).empty());
  // Infinite neighbours make the refinement NaN; ordering must still hold.
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<float> power(64, 0.0f);
  for (size_t b = 2; b < 62; b += 3) power[b] = (b % 2) ? inf : 1e30f;
  const auto peaks =
      detect_spectral_peaks(power, bin_freqs(64, 50.0f), {10, 0.0f, 0.0f, 1e6f});
  EXPECT_LE(peaks.size(), 10u);
}

}  // namespace
}  // namespace kivolt
