#include "core/cqt/synthesis_bank.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "test_floats.h"

namespace kivolt {
namespace {

// The windowed, 1/n-scaled inverse real DFT of a half spectrum (n/2 + 1
// bins, even n), in double precision; the imaginary parts of the edge bins
// count as zero.
std::vector<double> windowed_inverse(
    const std::vector<std::complex<double>>& half,
    const std::vector<float>& window) {
  const size_t n = window.size();
  std::vector<double> samples(n);
  for (size_t t = 0; t < n; ++t) {
    double sum = half.front().real() +
                 half.back().real() * (t % 2 == 0 ? 1.0 : -1.0);
    for (size_t m = 1; m + 1 < half.size(); ++m) {
      const double phase = 2.0 * std::numbers::pi * double(m * t % n) / n;
      sum += 2.0 * (half[m] * std::polar(1.0, phase)).real();
    }
    samples[t] = sum * window[t] / n;
  }
  return samples;
}

// Frames every 5 samples, seven to a group: each row leads with the 30
// zeros that the group's last frame reads before its own kernel.
TEST(SynthesisBank, KernelsAreTheWindowedInversesOfEachBandsConjugate) {
  constexpr size_t kFft = 16, kHop = 5;
  std::mt19937 rng(7);
  std::normal_distribution<float> normal;
  auto bank = Matrix<std::complex<float>>::zeros(2, kFft / 2 + 1);
  for (auto& v : bank.data) v = {normal(rng), normal(rng)};
  std::vector<float> window(kFft);
  for (float& w : window) w = 1.0f + normal(rng) * 0.1f;
  Result<SynthesisBank> made = make_synthesis_bank(bank, window, kHop);
  ASSERT_TRUE(made.ok());
  const SynthesisBank& s = made.value();
  ASSERT_EQ(s.rows, 4u);
  ASSERT_EQ(s.group, 7u);
  const size_t lead = 6 * kHop;

  for (size_t q = 0; q < s.rows; ++q) {
    std::vector<std::complex<double>> half;
    for (std::complex<float> b : bank.row(q / 2)) {
      const std::complex<double> conj_b = std::conj(std::complex<double>(b));
      half.push_back(q % 2 == 0 ? conj_b : std::complex<double>(0, 1) * conj_b);
    }
    const std::vector<double> want = windowed_inverse(half, window);
    for (size_t n = 0; n < s.row_stride; ++n) {
      const float got = s.values[q * s.row_stride + n];
      if (n < lead || n >= lead + kFft) {
        ASSERT_EQ(got, 0.0f) << "row " << q << ", place " << n;
      } else {
        ASSERT_NEAR(got, want[n - lead], 1e-5)
            << "row " << q << ", place " << n;
      }
    }
  }
}

// The blocks against the overlap-add of each frame's kernels, for frames
// every 45 samples (one frame a group, blocks of a full tile and a part) and
// every 7 (five frames a group, blocks of 35 samples): frames of 100
// samples, 22 of them, 24 blocks from block 1, the last ones past every
// frame.
class SynthesisBlocksTest : public testing::TestWithParam<size_t> {};

TEST_P(SynthesisBlocksTest, SumTheFramesProductsWithinRounding) {
  constexpr size_t kBands = 3, kFft = 100, kFrames = 22;
  constexpr size_t kFirst = 1, kCount = 2 * kSynthesisBlockGroup;
  const size_t hop = GetParam();
  std::mt19937 rng(5);
  std::normal_distribution<float> normal;
  auto bank = Matrix<std::complex<float>>::zeros(kBands, kFft / 2 + 1);
  for (auto& v : bank.data) v = {normal(rng), normal(rng)};
  const std::vector<float> window(kFft, 1.0f);
  Result<SynthesisBank> made = make_synthesis_bank(bank, window, hop);
  ASSERT_TRUE(made.ok());
  const SynthesisBank& s = made.value();
  ASSERT_EQ(s.group * hop, s.block);
  ASSERT_GE(s.block, kSynthesisTile);
  const size_t rows = s.rows;
  const size_t lead = s.lead_frames();
  const size_t frames = std::max(kFrames, (kFirst + kCount) * s.group);
  std::vector<float> coefficients((frames + lead) * rows, 0.0f);
  for (size_t t = 0; t < kFrames; ++t) {
    for (size_t q = 0; q < rows; ++q) {
      coefficients[(t + lead) * rows + q] = normal(rng);
    }
  }
  auto kernel = [&](size_t q, size_t n) {
    return double(s.values[q * s.row_stride + (s.group - 1) * hop + n]);
  };
  std::vector<float> blocks(kCount * s.block_stride(), kNaN);
  synthesise_blocks(s, coefficients.data(), kFirst, kCount, blocks.data());

  for (size_t p = kFirst; p < kFirst + kCount; ++p) {
    for (size_t r = 0; r < s.block; ++r) {
      const size_t i = p * s.block + r;
      double sum = 0.0, magnitude = 0.0;
      for (size_t t = 0; t < kFrames && t * hop <= i; ++t) {
        if (i - t * hop >= kFft) continue;
        for (size_t q = 0; q < rows; ++q) {
          const double term =
              double(coefficients[(t + lead) * rows + q]) * kernel(q, i - t * hop);
          sum += term;
          magnitude += std::abs(term);
        }
      }
      // Each of the terms rounded once and added with one more rounding.
      const double terms = double(s.reach * s.group * rows);
      const double bound = 2.0 * terms * magnitude * std::ldexp(1.0, -24);
      ASSERT_NEAR(blocks[(p - kFirst) * s.block_stride() + r], sum, bound)
          << "block " << p << ", sample " << r;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(SynthesisBank, SynthesisBlocksTest, testing::Values(45, 7));

}  // namespace
}  // namespace kivolt
