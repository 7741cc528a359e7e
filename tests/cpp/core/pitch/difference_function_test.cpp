/*
 * Checks cumulative_mean_normalized_difference bit for bit against direct_cmnd, for a stored
 * vector and for a ZeroPaddedFrame whose padding is implied, then silence and
 * parabolic_interpolation.
 */
#include "core/pitch/difference_function.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "test_signals.h"

namespace kivolt {
namespace {

// The definition, lag by lag, summed in increasing j.
std::vector<float> direct_cmnd(const std::vector<float>& x, size_t max_period) {
  // Lag 0 stays 1, and so does any lag reached while the running sum of d is still 0; otherwise
  // out[tau] = d(tau) · tau / (d(1) + … + d(tau)).
  std::vector<float> out(max_period + 1, 1.0f);
  float running = 0.0f;
  for (size_t tau = 1; tau <= max_period; ++tau) {
    float d = 0.0f;
    for (size_t j = 0; j + tau < x.size(); ++j) {
      const float diff = x[j] - x[j + tau];
      d += diff * diff;
    }
    running += d;
    if (running > 0.0f) out[tau] = d * static_cast<float>(tau) / running;
  }
  return out;
}

TEST(DifferenceFunction, EqualsTheDefinitionBitForBit) {
  const std::vector<float> x = random_signal(300, 1);
  // Periods around 16 and 32 and past the signal length; at 400, lags from 300 up have no sample
  // pairs, so d is 0 and their entries are 0.
  for (size_t max_period : {1u, 15u, 16u, 17u, 32u, 299u, 400u}) {
    EXPECT_EQ(cumulative_mean_normalized_difference(x, max_period),
              direct_cmnd(x, max_period));
  }
}

TEST(DifferenceFunction, ZeroPaddedFrameEqualsTheStoredFrame) {
  const std::vector<float> inner = random_signal(90, 2);
  for (size_t offset : {0u, 5u, 60u, 110u}) {
    std::vector<float> stored(200, 0.0f);
    for (size_t i = 0; i < inner.size() && offset + i < 200; ++i) {
      stored[offset + i] = inner[i];
    }
    const size_t kept = std::min<size_t>(inner.size(), 200 - offset);
    // The frame is 200 samples with inner placed at offset and zeros elsewhere; the stored copy
    // spells those zeros out.
    const ZeroPaddedFrame frame{200, offset,
                                std::span<const float>(inner).first(kept)};
    EXPECT_EQ(cumulative_mean_normalized_difference(frame, 150),
              direct_cmnd(stored, 150))
        << "offset " << offset;
  }
}

TEST(DifferenceFunction, SilenceIsOneEverywhere) {
  const std::vector<float> silence(64, 0.0f);
  for (float v : cumulative_mean_normalized_difference(silence, 40)) {
    EXPECT_EQ(v, 1.0f);
  }
}

TEST(ParabolicInterpolation, VertexAndEnds) {
  const std::vector<float> v = {4.0f, 1.0f, 2.0f, 2.0f, 2.0f};
  // Parabola through (0, 4), (1, 1), (2, 2): vertex at 1 + 2/8.
  EXPECT_FLOAT_EQ(parabolic_interpolation(v, 1), 1.25f);
  // At either end there is no neighbour to fit, so the index comes back unchanged.
  EXPECT_EQ(parabolic_interpolation(v, 0), 0.0f);
  EXPECT_EQ(parabolic_interpolation(v, 4), 4.0f);
  EXPECT_EQ(parabolic_interpolation(v, 3), 3.0f);  // a line
}

}  // namespace
}  // namespace kivolt
