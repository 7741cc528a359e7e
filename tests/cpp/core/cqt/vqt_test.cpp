/*
 * End-to-end checks of the constant-Q and variable-Q transforms and their companions. These cover
 * frame counts, which band is loudest for pure tones, and that pseudo_cqt is the magnitude of cqt.
 * They also check bit-identical output wherever the signal lies in memory, that bad arguments are
 * rejected with the parameter named, and the error for a signal too short to decimate. Last, they
 * check icqt's error on an empty input and that griffinlim_cqt repeats exactly. tone and
 * loudest_row are the shared helpers: a float sine and the row with the largest summed magnitude.
 */
#include "core/cqt/vqt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <span>
#include <vector>

#include "core/cqt/griffinlim_cqt.h"
#include "core/cqt/icqt.h"

namespace kivolt {
namespace {

std::vector<float> tone(float freq, size_t n, float sr = 22050.0f) {
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    y[i] = std::sin(6.2831855f * freq * static_cast<float>(i) / sr);
  }
  return y;
}

size_t loudest_row(const Matrix<std::complex<float>>& c) {
  size_t best = 0;
  float best_sum = -1.0f;
  for (size_t r = 0; r < c.rows; ++r) {
    float sum = 0.0f;
    for (size_t t = 0; t < c.cols; ++t) sum += std::abs(c.at(r, t));
    // Rows are compared by their total magnitude over all frames; a tie keeps the earlier row.
    if (sum > best_sum) best_sum = sum, best = r;
  }
  return best;
}

TEST(Cqt, ToneOfOneSecondPeaksAtA4) {
  Result<Matrix<std::complex<float>>> c =
      cqt(tone(440.0f, 22050), 22050, 512, std::nullopt, 84, 12, 1.0f);
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.value().rows, 84u);
  // 22050 samples at hop 512 give 1 + 22050 / 512 = 1 + 43 = 44 frames.
  EXPECT_EQ(c.value().cols, 44u);
  // Row 45 is 45 semitones above the lowest band at 12 bins per octave.
  EXPECT_EQ(loudest_row(c.value()), 45u);
}

TEST(Cqt, OddHopGivesTheSameFramesInEveryOctave) {
  // An odd hop of 511 cannot be halved exactly, yet the frame count and band must come out as
  // usual.
  Result<Matrix<std::complex<float>>> c =
      cqt(tone(110.0f, 11025), 22050, 511, std::nullopt, 60, 12, 1.0f);
  ASSERT_TRUE(c.ok());
  // 1 + 11025 / 511 = 1 + 21 = 22 frames; row 21 is 21 semitones above the lowest band.
  EXPECT_EQ(c.value().cols, 1 + 11025 / 511);
  EXPECT_EQ(loudest_row(c.value()), 21u);  // A2
}

TEST(Cqt, PseudoIsTheMagnitude) {
  const std::vector<float> y = tone(300.0f, 8000);
  Result<Matrix<std::complex<float>>> c =
      cqt(y, 22050, 256, 100.0f, 24, 12, 1.0f);
  Result<Matrix<float>> p = pseudo_cqt(y, 22050, 256, 100.0f, 24, 12, 1.0f);
  ASSERT_TRUE(c.ok() && p.ok());
  // Exact equality with std::hypot: pseudo_cqt must give the same magnitude bits as taking hypot
  // of cqt's output.
  for (size_t i = 0; i < c.value().data.size(); ++i) {
    EXPECT_EQ(p.value().data[i], std::hypot(c.value().data[i].real(),
                                            c.value().data[i].imag()));
  }
}

// One set of bad arguments, together with the parameter name the error must carry.
struct ErrorCase {
  uint64_t hop;
  std::optional<float> fmin;
  uint64_t n_bins;
  uint64_t bins_per_octave;
  float filter_scale;
  const char* param;
};

// Frames that lie aligned in the signal are transformed where they lie,
// the others through an aligned copy: both give the same bits, so the
// signal's place in memory changes nothing.
TEST(Vqt, SameBitsWhereverTheSignalLies) {
  const std::vector<float> y = tone(523.25f, 30000);
  // Three spare slots let offsets 0..3 place the signal at each float position modulo four.
  std::vector<float> shifted(y.size() + 3);
  for (size_t offset = 0; offset < 4; ++offset) {
    std::copy(y.begin(), y.end(), shifted.begin() + offset);
    Result<Matrix<std::complex<float>>> at_offset =
        vqt(std::span<const float>(shifted).subspan(offset, y.size()), 22050,
            512, std::nullopt, 72, 12, 1.0f, 2.0f);
    Result<Matrix<std::complex<float>>> aligned =
        vqt(y, 22050, 512, std::nullopt, 72, 12, 1.0f, 2.0f);
    ASSERT_TRUE(at_offset.ok() && aligned.ok());
    ASSERT_EQ(at_offset.value().data.size(), aligned.value().data.size());
    for (size_t i = 0; i < aligned.value().data.size(); ++i) {
      ASSERT_EQ(at_offset.value().data[i], aligned.value().data[i])
          << offset << ", " << i;
    }
  }
}

TEST(Vqt, RejectsBadSizesNamingTheArgument) {
  const std::vector<float> y = tone(440.0f, 4000);
  // Each case breaks one argument: zero sizes, fmin that is zero, infinite or tiny, an infinite
  // filter_scale, or an n_bins or hop_length far too large to size the output.
  const ErrorCase cases[] = {
      {512, std::nullopt, 0, 12, 1.0f, "n_bins"},
      {0, std::nullopt, 84, 12, 1.0f, "hop_length"},
      {512, std::nullopt, 84, 0, 1.0f, "bins_per_octave"},
      {512, 0.0f, 84, 12, 1.0f, "fmin"},
      {512, std::numeric_limits<float>::infinity(), 84, 12, 1.0f, "fmin"},
      {512, 1e-12f, 84, 12, 1.0f, "fmin"},
      {512, std::nullopt, 84, 12, std::numeric_limits<float>::infinity(),
       "filter_scale"},
      {512, std::nullopt, uint64_t{1} << 62, 12, 1.0f, "n_bins"},
      {uint64_t{1} << 40, std::nullopt, 84, 12, 1.0f, "hop_length"},
  };
  for (const ErrorCase& c : cases) {
    Result<Matrix<std::complex<float>>> r =
        vqt(y, 22050, c.hop, c.fmin, c.n_bins, c.bins_per_octave,
            c.filter_scale, 0.0f);
    ASSERT_TRUE(r.is_error()) << c.param;
    EXPECT_EQ(r.error().kind(), ErrorKind::kInvalidParameter) << c.param;
    EXPECT_EQ(r.error().param(), c.param);
  }
}

// 40 samples are fewer than one hop; the error must match the STFT's empty-audio validation
// message.
TEST(Vqt, DecimatedSignalThatEmptiesFailsAsTheStftDoes) {
  Result<Matrix<std::complex<float>>> r =
      vqt(std::vector<float>(40, 1.0f), 22050, 512, std::nullopt, 84, 12,
          1.0f, 0.0f);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().message(),
            "Audio validation failed: audio buffer is empty");
}

TEST(Icqt, NoBandsIsAnError) {
  // A view with no rows, four columns and no data must fail naming cq.
  Result<std::vector<float>> r =
      icqt(MatrixView<std::complex<float>>{nullptr, 0, 4}, 22050, 512,
           std::nullopt, 12, 1.0f);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().param(), "cq");
}

TEST(GriffinlimCqt, RepeatsExactly) {
  Result<Matrix<float>> mag =
      pseudo_cqt(tone(880.0f, 6000), 22050, 256, 220.0f, 24, 12, 1.0f);
  ASSERT_TRUE(mag.ok());
  // Two runs with the same arguments must give equal samples, so the result depends only on its
  // inputs.
  Result<std::vector<float>> a =
      griffinlim_cqt(mag.value(), 22050, 256, 220.0f, 12, 3);
  Result<std::vector<float>> b =
      griffinlim_cqt(mag.value(), 22050, 256, 220.0f, 12, 3);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(a.value().empty());
  EXPECT_EQ(a.value(), b.value());
}

}  // namespace
}  // namespace kivolt
