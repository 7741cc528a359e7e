#include "perceptual/loudness.h"

#include <gtest/gtest.h>

#include <cmath>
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
