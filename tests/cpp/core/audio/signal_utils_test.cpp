/*
 * Tests signal utilities with small tables of hand-worked cases: mixing to mono, mu-law
 * compression and its round trip and signs, autocorrelation divided by the FFT length, LPC
 * coefficients and their degenerate cases, zero crossings with a threshold, and tone, chirp and
 * click synthesis. Random inputs come from fixed seeds, so every run checks the same values.
 */
#include "core/audio/signal_utils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace kivolt {
namespace {

using Samples = std::vector<float>;
const float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(SignalUtils, ToMonoAveragesChannels) {
  // Two channels of three samples, stored row by row: {1, 2, 3} and {3, -2, 0}, whose means are 2,
  // 0 and 1.5.
  Matrix<float> stereo{2, 3, {1, 2, 3, 3, -2, 0}};
  Result<Samples> mono = to_mono(stereo);
  ASSERT_TRUE(mono.ok());
  EXPECT_EQ(mono.value(), (Samples{2, 0, 1.5f}));
  // A matrix with zero channels is an error rather than an empty result.
  Result<std::vector<float>> no_channels = to_mono(Matrix<float>{0, 5, {}});
  ASSERT_TRUE(no_channels.is_error());
  EXPECT_EQ(no_channels.error().message(),
            "Invalid parameter `y`: has no channels");
}

TEST(SignalUtils, MuLawRoundTrip) {
  Samples x;
  for (int i = -100; i <= 100; ++i) x.push_back(i / 100.0f);
  // Values from -1 to 1 in steps of 0.01, compressed and expanded with mu 255.
  Samples back = mu_expand(mu_compress(x, 255.0f), 255.0f);
  for (size_t i = 0; i < x.size(); ++i)
    EXPECT_NEAR(back[i], x[i], 2e-6) << x[i];
}

TEST(SignalUtils, MuLawSigns) {
  Samples compressed =
      mu_compress(Samples{-0.0f, 0.0f, 1.0f, -1.0f, kNan}, 255.0f);
  EXPECT_EQ(compressed[0], 0.0f);
  // The sign of zero survives compression: -0 gives -0 and +0 gives +0; NaN stays NaN.
  EXPECT_TRUE(std::signbit(compressed[0]));
  EXPECT_FALSE(std::signbit(compressed[1]));
  EXPECT_NEAR(compressed[2], 1.0f, 1e-6);
  EXPECT_NEAR(compressed[3], -1.0f, 1e-6);
  EXPECT_TRUE(std::isnan(compressed[4]));
  EXPECT_TRUE(std::signbit(mu_expand(Samples{-0.0f}, 255.0f)[0]));
}

TEST(SignalUtils, AutocorrelateIsDividedByFftLength) {
  struct Case {
    Samples y;
    std::optional<size_t> max_size;
    Samples expected;
  };
  // For {1, 1}, lag 0 sums to 2 and lag 1 to 1, and dividing by FFT length 4 gives 0.5 and 0.25;
  // max_size caps the number of lags (1 gives one, 5 still gives two, 0 gives none); {1, 2, 3}
  // sums to 14, 8 and 3 over length 8.
  const Case kCases[] = {
      {{1, 1}, {}, {0.5f, 0.25f}},
      {{1, 1}, 1, {0.5f}},
      {{1, 1}, 5, {0.5f, 0.25f}},
      {{1, 1}, 0, {}},
      {{}, {}, {}},
      {{2}, {}, {2.0f}},  // L = 2
      {{1, 2, 3}, {}, {14.0f / 8, 8.0f / 8, 3.0f / 8}},
  };
  for (const Case& c : kCases) {
    Result<Samples> r = autocorrelate(c.y, c.max_size);
    ASSERT_TRUE(r.ok());
    ASSERT_EQ(r.value().size(), c.expected.size());
    for (size_t k = 0; k < c.expected.size(); ++k) {
      EXPECT_NEAR(r.value()[k], c.expected[k], 1e-6) << k;
    }
  }
}

TEST(SignalUtils, AutocorrelateMatchesDirectSum) {
  std::mt19937 rng(1);
  std::uniform_real_distribution<float> dist(-1.0f, 1.0f);
  Samples y(1000);
  for (float& v : y) v = dist(rng);
  Result<Samples> r = autocorrelate(y, 300);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r.value().size(), 300u);
  for (size_t k = 0; k < 300; ++k) {
    double sum = 0.0;
    for (size_t j = 0; j + k < y.size(); ++j) sum += double(y[j]) * y[j + k];
    // For 1000 samples the FFT length is 2048, so each direct sum is divided by 2048.
    EXPECT_NEAR(r.value()[k], sum / 2048.0, 1e-5) << k;
  }
}

TEST(SignalUtils, LpcFindsFirstOrderPredictor) {
  // y[n] = 0.9 y[n-1] + noise has the predictor 1 - 0.9 z^-1.
  std::mt19937 rng(2);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  Samples y(20000);
  // y[0] stays 0, and each later sample is 0.9 times the previous one plus noise.
  for (size_t i = 1; i < y.size(); ++i) y[i] = 0.9f * y[i - 1] + noise(rng);
  Result<Samples> a = lpc(y, 2);
  ASSERT_TRUE(a.ok());
  ASSERT_EQ(a.value().size(), 3u);
  // Order 2 returns three coefficients, with a[0] fixed at 1; the second-order term is near 0
  // because the process is first order.
  EXPECT_EQ(a.value()[0], 1.0f);
  EXPECT_NEAR(a.value()[1], -0.9f, 0.02f);
  EXPECT_NEAR(a.value()[2], 0.0f, 0.02f);
}

TEST(SignalUtils, LpcDegenerateInputs) {
  struct Case {
    Samples y;
    size_t order;
    Samples expected;
  };
  // Order 0 gives just {1}; an all-zero signal has nothing to predict, so the other coefficients
  // stay 0.
  const Case kCases[] = {
      {{0.3f, -0.2f, 0.5f}, 0, {1}},
      {{0, 0, 0, 0}, 2, {1, 0, 0}},
  };
  for (const Case& c : kCases) {
    Result<Samples> a = lpc(c.y, c.order);
    ASSERT_TRUE(a.ok());
    EXPECT_EQ(a.value(), c.expected);
  }
  // r = [4, 3] * a^2 / 8: the prediction error after step 1 falls below the
  // floor, so step 2 never runs.
  Result<Samples> early = lpc(Samples(4, 2e-15f), 2);
  ASSERT_TRUE(early.ok());
  EXPECT_NEAR(early.value()[1], -0.75f, 1e-5);
  EXPECT_EQ(early.value()[2], 0.0f);

  // Order 3 needs order + 1 = 4 samples.
  Result<Samples> too_short = lpc(Samples{1, 2, 3}, 3);
  ASSERT_TRUE(too_short.is_error());
  EXPECT_EQ(too_short.error().message(),
            "Insufficient data: need at least 4 samples, got 3");
}

TEST(SignalUtils, ZeroCrossings) {
  struct Case {
    Samples y;
    float threshold;
    std::vector<uint8_t> expected;
  };
  // In these cases, values within the threshold count as 0 and 0 groups with the negatives: 1 to 0
  // is marked, 0 to -1 is not; index 0 is never marked, and NaN marks nothing.
  const Case kCases[] = {
      {{1, 0, -1, 0, 1}, 0, {0, 1, 0, 0, 1}},
      {{0.4f, -0.4f, 1, -1}, 0.5f, {0, 0, 1, 1}},
      {{1, kNan, -1, kNan}, 0, {0, 0, 0, 0}},
      {{-1}, 0, {0}},
      {{}, 0, {}},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(zero_crossings(c.y, c.threshold), c.expected);
  }
}

TEST(SignalUtils, ToneIsASineFromPhaseZero) {
  Samples y = tone(440.0f, 22050, 22050).value();
  ASSERT_EQ(y.size(), 22050u);
  EXPECT_EQ(y[0], 0.0f);
  // Every 97th sample is checked; 2e-3 allows for float error in the phase.
  for (size_t i = 0; i < y.size(); i += 97) {
    EXPECT_NEAR(y[i], std::sin(2 * std::numbers::pi * 440.0 * i / 22050), 2e-3)
        << i;
  }
}

TEST(SignalUtils, ChirpSweepsLinearly) {
  Samples y = chirp(100.0f, 1000.0f, 8000, 8000).value();
  ASSERT_EQ(y.size(), 8000u);
  for (size_t i = 0; i < y.size(); i += 31) {
    double t = i / 8000.0;
    // Linear chirp phase 2π(f0 t + (f1 - f0) t² / 2), with f0 = 100 and f1 = 1000 over one second.
    double phase = 2 * std::numbers::pi * (100.0 * t + 900.0 * t * t / 2.0);
    EXPECT_NEAR(y[i], std::sin(phase), 2e-3) << i;
  }
}

TEST(SignalUtils, ClicksPlaceBurstsAtTimes) {
  Samples burst(10);
  // The expected 10-sample burst, built with the same per-sample phase step as the clicks call
  // below.
  for (size_t j = 0; j < 10; ++j)
    burst[j] = std::sin((j * 6283.1855f) / 100.0f);
  struct Case {
    Samples times;
    std::vector<std::pair<size_t, float>> starts;  // (sample, burst scale)
  };
  const Case kCases[] = {
      {{0.0f}, {{0, 1}}},    {{-1.0f}, {{0, 1}}},
      {{kNan}, {{0, 1}}},    {{0.0f, 0.0f}, {{0, 2}}},
      {{0.155f}, {{16, 1}}},  // 15.5 rounds away from zero; cut at 20
      {{0.2f}, {}},          {{1e30f}, {}},
  };
  for (const Case& c : kCases) {
    Samples expected(20, 0.0f);
    for (auto [start, scale] : c.starts) {
      // A burst that runs past the end of the output is cut off.
      for (size_t j = 0; j < 10 && start + j < 20; ++j) {
        expected[start + j] += scale * burst[j];
      }
    }
    EXPECT_EQ(clicks(c.times, 100, 20, 1000.0f, 0.1f).value(), expected);
  }
}

}  // namespace
}  // namespace kivolt
