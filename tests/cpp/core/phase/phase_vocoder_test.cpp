/*
 * Tests phase_vocoder's output length and magnitudes at rates 1, 2 and 0.5, and its refusal of bad
 * rates and of too few bins or frames.
 */
#include "core/phase/phase_vocoder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>

namespace kivolt {
namespace {

using Complex = std::complex<float>;

// 5 bins × n frames of distinct, non-zero values.
Matrix<Complex> spectrum(size_t n) {
  // Real parts are at least 1, so no element is zero.
  auto d = Matrix<Complex>::zeros(5, n);
  for (size_t k = 0; k < d.rows; ++k) {
    for (size_t t = 0; t < n; ++t) {
      d.at(k, t) = {1.0f + float(k) + 0.5f * float(t), 0.25f * float(k * t) - 1.0f};
    }
  }
  return d;
}

TEST(PhaseVocoder, RateOneKeepsTheMagnitudes) {
  const Matrix<Complex> d = spectrum(10);
  Result<Matrix<Complex>> out = phase_vocoder(d, 1.0f, std::nullopt);
  ASSERT_TRUE(out.ok());
  // At rate 1 every step lands on an input frame, so magnitudes match within 1e-5.
  ASSERT_EQ(out.value().cols, 10u);
  for (size_t i = 0; i < d.data.size(); ++i) {
    EXPECT_NEAR(std::abs(out.value().data[i]), std::abs(d.data[i]), 1e-5f) << i;
  }
}

TEST(PhaseVocoder, RateTwoHalvesAndTheLastStepLiesPastTheInput) {
  Result<Matrix<Complex>> out = phase_vocoder(spectrum(10), 2.0f, std::nullopt);
  ASSERT_TRUE(out.ok());
  // Steps 0, 2, …, 10 give 6 columns; step 10 lies past frame 9, so the last column is all zero.
  ASSERT_EQ(out.value().cols, 6u);
  for (size_t k = 0; k < 5; ++k) EXPECT_EQ(out.value().at(k, 5), Complex(0.0f));
}

TEST(PhaseVocoder, RateHalfDoublesAndEndsOnTheLastFrame) {
  const Matrix<Complex> d = spectrum(10);
  Result<Matrix<Complex>> out = phase_vocoder(d, 0.5f, std::nullopt);
  ASSERT_TRUE(out.ok());
  // Steps 0, 0.5, …, 9 give 19 columns, ending exactly on frame 9.
  ASSERT_EQ(out.value().cols, 19u);
  for (size_t k = 0; k < 5; ++k) {
    // Step 9.0 reads input frame 9 alone.
    EXPECT_NEAR(std::abs(out.value().at(k, 18)), std::abs(d.at(k, 9)), 1e-5f);
  }
}

TEST(PhaseVocoder, RefusesBadRatesAndTooFewBins) {
  for (float rate : {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                     std::numeric_limits<float>::infinity()}) {
    Result<Matrix<Complex>> out = phase_vocoder(spectrum(4), rate, std::nullopt);
    ASSERT_TRUE(out.is_error()) << rate;
    EXPECT_EQ(out.error().param(), "rate");
  }
  // A positive but tiny rate is refused too, naming rate.
  Result<Matrix<Complex>> tiny = phase_vocoder(spectrum(4), 1e-30f, std::nullopt);
  ASSERT_TRUE(tiny.is_error());
  EXPECT_EQ(tiny.error().param(), "rate");

  // One bin, or five bins with no frames, are refused naming d.
  Result<Matrix<Complex>> one_bin =
      phase_vocoder(Matrix<Complex>::zeros(1, 4), 1.0f, std::nullopt);
  ASSERT_TRUE(one_bin.is_error());
  EXPECT_EQ(one_bin.error().param(), "d");
  Result<Matrix<Complex>> no_frames =
      phase_vocoder(Matrix<Complex>::zeros(5, 0), 1.0f, std::nullopt);
  ASSERT_TRUE(no_frames.is_error());
  EXPECT_EQ(no_frames.error().param(), "d");
}

}  // namespace
}  // namespace kivolt
