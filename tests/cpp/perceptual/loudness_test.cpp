#include "perceptual/loudness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace kivolt {
namespace {

std::vector<float> sine(double freq, double amplitude, uint32_t sr,
                        double seconds, double phase = 0.0) {
  std::vector<float> y(static_cast<size_t>(sr * seconds));
  for (size_t i = 0; i < y.size(); ++i) {
    y[i] = static_cast<float>(
        amplitude * std::sin(2.0 * M_PI * freq * static_cast<double>(i) / sr + phase));
  }
  return y;
}

TEST(Loudness, FullScaleSineAt997Hz) {
  EXPECT_NEAR(loudness_lufs(sine(997, 1.0, 48000, 5.0), 48000), -3.05f, 0.01f);
}

TEST(Loudness, SilenceAndEmptyInputGiveTheFloor) {
  const std::vector<float> silence(48000 * 4, 0.0f);
  EXPECT_EQ(loudness_lufs(silence, 48000), -70.0f);
  EXPECT_EQ(true_peak_db(silence), -70.0f);
  const LoudnessMetrics m = loudness_metrics(silence, 48000);
  ASSERT_EQ(m.loudness_curve.size(), 2u);
  for (float v : m.loudness_curve) EXPECT_EQ(v, -70.0f);
  EXPECT_EQ(m.loudness_momentary_max_db, -70.0f);
  EXPECT_EQ(m.loudness_range_lu, 0.0f);
  EXPECT_EQ(loudness_lufs({}, 48000), -70.0f);
  EXPECT_EQ(true_peak_db({}), -70.0f);
  EXPECT_TRUE(loudness_metrics({}, 48000).loudness_curve.empty());
}

TEST(Loudness, TruePeakFindsTheInterSamplePeak) {
  // fs/4 sampled at 45 degrees: every sample is +-0.7071 (-3.01 dBFS).
  const std::vector<float> y = sine(12000, 1.0, 48000, 1.0, M_PI / 4);
  EXPECT_NEAR(true_peak_db(y), 0.19f, 0.05f);
}

// The true peak as written plainly: 48 Blackman-windowed sinc taps, each of
// the phases 1 to 3 normalised to a sum of 1, samples beyond the ends
// repeating the end samples, every value summed over its taps in order.
float plain_true_peak_db(const std::vector<float>& y) {
  std::array<float, 48> h{};
  for (size_t k = 0; k < 48; ++k) {
    const double u = (static_cast<double>(k) - 24.0) / 4.0;
    const double sinc = std::fabs(u) < 1e-8 ? 1.0 : std::sin(M_PI * u) / (M_PI * u);
    h[k] = static_cast<float>(sinc * (0.42 - 0.5 * std::cos(2.0 * M_PI * k / 47.0) +
                                      0.08 * std::cos(4.0 * M_PI * k / 47.0)));
  }
  for (size_t p = 0; p < 4; ++p) {
    float sum = 0.0f;
    for (size_t m = 0; m < 12; ++m) sum += h[4 * m + p];
    for (size_t m = 0; m < 12; ++m) h[4 * m + p] /= sum;
  }
  const auto n = static_cast<ptrdiff_t>(y.size());
  float peak = 0.0f;
  for (ptrdiff_t j = 0; j < n; ++j) {
    peak = std::max(peak, std::fabs(y[static_cast<size_t>(j)]));
    for (size_t p = 1; p < 4; ++p) {
      float v = 0.0f;
      for (ptrdiff_t m = 0; m < 12; ++m) {
        v += y[static_cast<size_t>(std::clamp<ptrdiff_t>(j + 6 - m, 0, n - 1))] *
             h[4 * static_cast<size_t>(m) + p];
      }
      peak = std::max(peak, std::fabs(v));
    }
  }
  return peak <= 1e-12f ? -70.0f : 20.0f * std::log10(peak);
}

TEST(Loudness, TruePeakIsItsFormulaBitForBit) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  for (size_t n : {1, 2, 5, 6, 11, 12, 13, 17, 20, 31, 1000, 6000}) {
    for (size_t loud = 0; loud < n; loud += 1 + n / 7) {
      // One loud sample moves the peak through the ends and the middle; in
      // a long signal the quiet stretches before it are interpolated, those
      // after it passed over.
      std::vector<float> y(n);
      for (float& v : y) v = d(rng);
      y[loud] = loud % 2 == 0 ? 0.99f : -0.99f;
      EXPECT_EQ(true_peak_db(y), plain_true_peak_db(y)) << n << " " << loud;
    }
  }
}

// The windows' pass gives the whole signal's loudness too, as the
// separate call does: for signals shorter than a window, of a few windows,
// and of an odd length.
TEST(Loudness, MetricsCarryTheWholeSignalsLoudnessBitForBit) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> d(-0.5f, 0.5f);
  for (size_t n : {1, 100, 4410, 30001, 200000}) {
    std::vector<float> y(n);
    for (float& v : y) v = d(rng);
    EXPECT_EQ(loudness_metrics(y, 22050).loudness_lufs, loudness_lufs(y, 22050)) << n;
  }
  EXPECT_EQ(loudness_metrics({}, 22050).loudness_lufs, -70.0f);
}

TEST(Loudness, ShortSignalsHaveNoCurveButAMomentaryMaximum) {
  const std::vector<float> y = sine(1000, 0.5, 44100, 0.3);
  const LoudnessMetrics m = loudness_metrics(y, 44100);
  EXPECT_TRUE(m.loudness_curve.empty());
  EXPECT_EQ(m.loudness_range_lu, 0.0f);
  EXPECT_NEAR(m.loudness_momentary_max_db, loudness_lufs(y, 44100), 0.05f);
}

TEST(Loudness, RangeOfAlternatingLevels) {
  // 6 s segments alternating between levels 10 dB apart.
  const uint32_t sr = 22050;
  std::vector<float> y;
  for (int segment = 0; segment < 10; ++segment) {
    const double amplitude = segment % 2 == 0 ? 0.1 : 0.1 / std::sqrt(10.0);
    const std::vector<float> part = sine(1000, amplitude, sr, 6.0);
    y.insert(y.end(), part.begin(), part.end());
  }
  const LoudnessMetrics m = loudness_metrics(y, sr);
  EXPECT_EQ(m.loudness_curve.size(), 58u);
  EXPECT_NEAR(m.loudness_range_lu, 10.0f, 0.5f);
}

TEST(Loudness, RangeGatesAndInterpolatesPercentiles) {
  const struct {
    std::vector<float> curve;
    float range;
  } kCases[] = {
      {{-70.0f, -20.0f}, 0.0f},            // one value above the absolute gate
      {{-20.0f, -20.5f, -20.9f}, 0.77f},   // within one LU
      {{-10.0f, -60.0f, -12.0f}, 1.7f},    // -60 falls below the relative gate
  };
  for (const auto& c : kCases) {
    EXPECT_NEAR(loudness_range_lu(c.curve), c.range, 1e-4f);
  }
}

}  // namespace
}  // namespace kivolt
