/*
 * Tests griffinlim on a smooth 65-bin magnitude, which implies n_fft 128: repeat calls agree, zero
 * rounds equal the istft of its random-phase start, the default hop comes from n_fft, and bad
 * input is refused with the parameter named by the step that failed.
 */
#include "core/phase/griffinlim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <limits>
#include <vector>

#include "core/phase/random_phase.h"
#include "core/spectrum.h"

namespace kivolt {
namespace {

const WindowSpec kHann = NamedWindow{"hann"};

// A magnitude of 65 bins (n_fft 128) with a smooth shape and no zeros.
Matrix<float> magnitude(size_t frames) {
  auto m = Matrix<float>::zeros(65, frames);
  for (size_t k = 0; k < m.rows; ++k) {
    for (size_t t = 0; t < frames; ++t) {
      m.at(k, t) = 1.0f + std::cos(0.1f * float(k) + 0.3f * float(t));
    }
  }
  return m;
}

TEST(Griffinlim, SameSignalOnEveryCall) {
  const Matrix<float> m = magnitude(20);
  Result<std::vector<float>> a = griffinlim(m, 4, std::nullopt, std::nullopt, kHann);
  Result<std::vector<float>> b = griffinlim(m, 4, std::nullopt, std::nullopt, kHann);
  ASSERT_TRUE(a.ok() && b.ok());
  // Two calls give identical results, so the random start is the same each time; 20 frames at the
  // centred default hop of 32 give 32 · 19 = 608 samples.
  EXPECT_EQ(a.value(), b.value());
  // Centred framing: hop n_fft / 4 = 32 samples per frame.
  EXPECT_EQ(a.value().size(), 32u * 19u);
}

// Rebuilds the start by hand: a fresh RandomPhase is drawn bin by bin, frame by frame within each
// bin, and bins 0 and 64 get no imaginary part; with zero rounds griffinlim must give the istft of
// exactly this matrix.
TEST(Griffinlim, NoIterationIsTheInverseOfTheRandomStart) {
  const Matrix<float> m = magnitude(12);
  auto start = Matrix<std::complex<float>>::zeros(m.rows, m.cols);
  RandomPhase phase;
  for (size_t k = 0; k < m.rows; ++k) {
    for (size_t t = 0; t < m.cols; ++t) {
      const float theta = phase.next();
      const bool edge = k == 0 || k + 1 == m.rows;
      start.at(k, t) = {m.at(k, t) * std::cos(theta),
                        edge ? 0.0f : m.at(k, t) * std::sin(theta)};
    }
  }
  Result<std::vector<float>> expected =
      istft(start, 32, 128, kHann, true, std::nullopt);
  Result<std::vector<float>> got =
      griffinlim(m, 0, std::nullopt, std::nullopt, kHann);
  ASSERT_TRUE(expected.ok() && got.ok());
  // The start's sines and cosines may differ from libm's by an ulp.
  ASSERT_EQ(got.value().size(), expected.value().size());
  for (size_t i = 0; i < got.value().size(); ++i) {
    EXPECT_NEAR(got.value()[i], expected.value()[i], 1e-6f) << i;
  }
}

TEST(Griffinlim, HopDefaultFollowsNfftNotWinLength) {
  const Matrix<float> m = magnitude(10);
  // win_length 64 is passed, but 10 frames still give 32 · 9 samples, where a hop taken from
  // win_length would be 16.
  Result<std::vector<float>> y = griffinlim(m, 1, std::nullopt, 64, kHann);
  ASSERT_TRUE(y.ok());
  EXPECT_EQ(y.value().size(), 32u * 9u);
}

TEST(Griffinlim, RefusesFewerThanTwoBins) {
  auto m = Matrix<float>::zeros(1, 10);
  Result<std::vector<float>> y = griffinlim(m, 1, std::nullopt, std::nullopt, kHann);
  ASSERT_TRUE(y.is_error());
  EXPECT_EQ(y.error().param(), "s_mag");
}

TEST(Griffinlim, PassesOnTheTransformErrors) {
  // Each failure keeps the name from the step that found it: window for the unknown window,
  // kInvalidAudio for a NaN magnitude, and stft_matrix for zero frames.
  const Matrix<float> m = magnitude(10);
  Result<std::vector<float>> window =
      griffinlim(m, 1, std::nullopt, std::nullopt, NamedWindow{"nope"});
  ASSERT_TRUE(window.is_error());
  EXPECT_EQ(window.error().param(), "window");

  Matrix<float> nan = m;
  nan.at(3, 3) = std::numeric_limits<float>::quiet_NaN();
  Result<std::vector<float>> y = griffinlim(nan, 1, std::nullopt, std::nullopt, kHann);
  ASSERT_TRUE(y.is_error());
  EXPECT_EQ(y.error().kind(), ErrorKind::kInvalidAudio);

  Result<std::vector<float>> no_frames = griffinlim(
      Matrix<float>::zeros(65, 0), 1, std::nullopt, std::nullopt, kHann);
  ASSERT_TRUE(no_frames.is_error());
  EXPECT_EQ(no_frames.error().param(), "stft_matrix");
}

TEST(Griffinlim, RefusesAnEndlessNumberOfRounds) {
  // Even the smallest spectrogram cannot take 2^31 rounds in one call.
  for (size_t bins : {2u, 65u, 1025u}) {
    // 2^31 rounds is refused up front, naming n_iter, whatever the number of bins.
    Result<std::vector<float>> y = griffinlim(Matrix<float>::zeros(bins, 12),
                                              uint64_t{1} << 31, std::nullopt,
                                              std::nullopt, kHann);
    ASSERT_TRUE(y.is_error()) << bins;
    EXPECT_EQ(y.error().param(), "n_iter");
  }
}

}  // namespace
}  // namespace kivolt
