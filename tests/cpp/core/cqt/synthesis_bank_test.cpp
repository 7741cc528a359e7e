#include "core/cqt/synthesis_bank.h"

#include <gtest/gtest.h>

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
  ASSERT_EQ(s.reach, 4u);

  for (size_t q = 0; q < s.rows; ++q) {
    std::vector<std::complex<double>> half;
    for (std::complex<float> b : bank.row(q / 2)) {
      const std::complex<double> conj_b = std::conj(std::complex<double>(b));
      half.push_back(q % 2 == 0 ? conj_b : std::complex<double>(0, 1) * conj_b);
    }
    const std::vector<double> want = windowed_inverse(half, window);
    for (size_t n = 0; n < s.row_stride; ++n) {
      const float got = s.values[q * s.row_stride + n];
      if (n >= kFft) {
        ASSERT_EQ(got, 0.0f) << "row " << q << ", sample " << n;
      } else {
        ASSERT_NEAR(got, want[n], 1e-5) << "row " << q << ", sample " << n;
      }
    }
  }
}

// Sizes off every tile and group: blocks of 45 samples (a full tile and a
// part), frames of 100 samples reaching into 3 blocks (the last in part),
// 22 frames, 24 blocks from block 1 (the last ones past every frame).
TEST(SynthesisBank, BlocksSumTheirFramesProductsWithinRounding) {
  constexpr size_t kRows = 6, kHop = 45, kFft = 100, kFrames = 22;
  constexpr size_t kFirst = 1, kCount = 2 * kSynthesisBlockGroup;
  std::mt19937 rng(5);
  std::normal_distribution<float> normal;
  SynthesisBank bank;
  bank.rows = kRows;
  bank.hop = kHop;
  bank.reach = 3;
  bank.tiles = 2;
  bank.row_stride = 2 * kHop + bank.block_stride() + 16;
  bank.values.assign(kRows * bank.row_stride, 0.0f);
  for (size_t q = 0; q < kRows; ++q) {
    for (size_t n = 0; n < kFft; ++n) {
      bank.values[q * bank.row_stride + n] = normal(rng);
    }
  }
  const size_t lead = bank.reach - 1;
  std::vector<float> coefficients((kFirst + kCount + lead) * kRows, 0.0f);
  for (size_t t = 0; t < kFrames; ++t) {
    for (size_t q = 0; q < kRows; ++q) {
      coefficients[(t + lead) * kRows + q] = normal(rng);
    }
  }
  std::vector<float> blocks(kCount * bank.block_stride(), kNaN);
  synthesise_blocks(bank, coefficients.data(), kFirst, kCount, blocks.data());

  for (size_t p = kFirst; p < kFirst + kCount; ++p) {
    for (size_t r = 0; r < kHop; ++r) {
      double sum = 0.0, magnitude = 0.0;
      for (size_t j = 0; j < bank.reach && j <= p; ++j) {
        const size_t t = p - j, n = j * kHop + r;
        if (t >= kFrames || n >= kFft) continue;
        for (size_t q = 0; q < kRows; ++q) {
          const double term =
              double(coefficients[(t + lead) * kRows + q]) *
              double(bank.values[q * bank.row_stride + n]);
          sum += term;
          magnitude += std::abs(term);
        }
      }
      // Each of the terms rounded once and added with one more rounding.
      const double bound =
          2.0 * bank.reach * kRows * magnitude * std::ldexp(1.0, -24);
      ASSERT_NEAR(blocks[(p - kFirst) * bank.block_stride() + r], sum, bound)
          << "block " << p << ", sample " << r;
    }
  }
}

}  // namespace
}  // namespace kivolt
