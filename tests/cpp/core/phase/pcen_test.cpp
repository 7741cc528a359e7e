/*
 * Tests pcen with one fixed set of parameters: silence maps to zero, a constant input has a
 * closed-form output, stationary noise settles per bin, a NaN spreads only forward along its own
 * row, and hop 0 or rows without frames are refused.
 */
#include "core/phase/pcen.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

namespace kivolt {
namespace {

// The expected values below use 0.98 as the exponent on the smoothed energy plus 1e-6, 2.0 as the
// added bias and 0.5 as the outer power.
Result<Matrix<float>> pcen_default(const Matrix<float>& s) {
  return pcen(s, 22050.0f, 512, 0.98f, 2.0f, 0.5f, 0.06f, 1e-6f);
}

TEST(Pcen, SilenceGivesZero) {
  Result<Matrix<float>> out = pcen_default(Matrix<float>::zeros(4, 7));
  ASSERT_TRUE(out.ok());
  for (float v : out.value().data) EXPECT_EQ(v, 0.0f);
}

TEST(Pcen, ConstantInputIsItsOwnSmoothedEnergy) {
  const float c = 0.37f;
  Matrix<float> s{3, 6, std::vector<float>(18, c)};
  Result<Matrix<float>> out = pcen_default(s);
  ASSERT_TRUE(out.ok());
  // With M = c in every frame, every element is the same.
  const float expected = std::pow(c / std::pow(c + 1e-6f, 0.98f) + 2.0f, 0.5f) -
                         std::pow(2.0f, 0.5f);
  // With c = 0.37 the formula gives (0.980 + 2)^0.5 − 2^0.5 ≈ 1.726 − 1.414 ≈ 0.312.
  for (float v : out.value().data) EXPECT_FLOAT_EQ(v, expected);
}

TEST(Pcen, StationaryNoiseSettlesToAConstantPerBin) {
  // Bins of different levels: the smoothed energy follows each bin's mean,
  // so the output's level is the same in any stretch of late frames, and
  // grows (slowly: gain < 1) with the bin's level.
  constexpr size_t kFrames = 4000;
  constexpr size_t kStretch = 1000;
  Matrix<float> s = Matrix<float>::zeros(3, kFrames);
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> noise(0.9f, 1.1f);
  const float levels[] = {0.01f, 1.0f, 100.0f};
  for (size_t k = 0; k < 3; ++k) {
    for (size_t t = 0; t < kFrames; ++t) s.at(k, t) = levels[k] * noise(rng);
  }
  Result<Matrix<float>> out = pcen_default(s);
  ASSERT_TRUE(out.ok());
  const auto stretch_mean = [&](size_t k, size_t first) {
    double sum = 0.0;
    for (size_t t = first; t < first + kStretch; ++t) sum += out.value().at(k, t);
    return sum / kStretch;
  };
  // Levels 0.01, 1 and 100 carry ±10% uniform noise; the stretch from frame 1000 and the one from
  // frame 3000 must agree within 0.5%, and each bin's late mean must exceed the lower bin's,
  // starting from 0.
  double previous = 0.0;
  for (size_t k = 0; k < 3; ++k) {
    const double early = stretch_mean(k, 1000);
    const double late = stretch_mean(k, 3000);
    EXPECT_NEAR(early, late, 0.005 * late) << k;
    EXPECT_GT(late, previous) << k;
    previous = late;
  }
}

TEST(Pcen, NanPassesThroughItsOwnRow) {
  Matrix<float> s{2, 3, {1, 1, 1, 1, 1, 1}};
  s.at(0, 1) = std::numeric_limits<float>::quiet_NaN();
  Result<Matrix<float>> out = pcen_default(s);
  ASSERT_TRUE(out.ok());
  // Frame 0 precedes the NaN and stays finite; frame 2 follows it and is NaN, since the smoothing
  // carries it forward; row 1 never sees it.
  EXPECT_FALSE(std::isnan(out.value().at(0, 0)));
  EXPECT_TRUE(std::isnan(out.value().at(0, 2)));
  for (size_t t = 0; t < 3; ++t) EXPECT_FALSE(std::isnan(out.value().at(1, t)));
}

TEST(Pcen, RefusesHopZeroAndRowsWithoutFrames) {
  Result<Matrix<float>> hop = pcen(Matrix<float>::zeros(2, 2), 22050.0f, 0,
                                   0.98f, 2.0f, 0.5f, 0.06f, 1e-6f);
  ASSERT_TRUE(hop.is_error());
  EXPECT_EQ(hop.error().param(), "hop_length");
  Result<Matrix<float>> no_frames = pcen_default(Matrix<float>::zeros(2, 0));
  ASSERT_TRUE(no_frames.is_error());
  EXPECT_EQ(no_frames.error().param(), "s");
  // A matrix with no rows at all is accepted and gives an empty result, unlike rows without
  // frames.
  Result<Matrix<float>> empty = pcen_default(Matrix<float>::zeros(0, 0));
  ASSERT_TRUE(empty.ok());
  EXPECT_TRUE(empty.value().data.empty());
}

}  // namespace
}  // namespace kivolt
