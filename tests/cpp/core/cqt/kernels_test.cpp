/*
 * Checks build_cq_filterbank against a direct double-precision DFT of each band's kernel. It also
 * checks where a band's peak falls, that a band with no kernel gives a zero row, and that a kernel
 * longer than the FFT is an n_fft error. Last, it checks how gamma changes cq_kernel_length.
 * direct_bin rebuilds each kernel sample in float, in the order used by the library, and sums only
 * the transform in double. This keeps the tolerance at 2e-6.
 */
#include "core/cqt/kernels.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

namespace kivolt {
namespace {

// The kernel's complex DFT at bin k, summed directly in double from the
// float32 kernel samples.
std::complex<double> direct_bin(float f, size_t n_fft, float sr, float length,
                                size_t k) {
  // The kernel has ceil(length) taps, centred in the frame; for n_fft 1024 and 50 taps it starts
  // at (1024 - 50) / 2 = 487.
  const size_t taps = static_cast<size_t>(std::ceil(length));
  const size_t start = (n_fft - taps) / 2;
  std::complex<double> sum = 0.0;
  for (size_t m = 0; m < taps; ++m) {
    // A symmetric Hann window over the taps, dividing by taps - 1; a single tap would divide by
    // zero, so it gets weight 1.
    const float w =
        taps == 1 ? 1.0f
                  : 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(m) /
                                           static_cast<float>(taps - 1));
    // The phase is computed in float with this exact grouping so the samples match the library's
    // bit for bit.
    const float phase = (static_cast<float>(m) / sr) * (f * 6.2831855f);
    const std::complex<double> sample(w * std::cos(phase) / length,
                                      w * std::sin(phase) / length);
    // The DFT angle uses the sample's place in the whole frame, start + m, not its place in the
    // kernel.
    const double angle = -2.0 * std::numbers::pi *
                         static_cast<double>((start + m) * k) /
                         static_cast<double>(n_fft);
    sum += sample * std::polar(1.0, angle);
  }
  return sum;
}

TEST(CqFilterbank, RowsAreTheTransformsOfTheirKernels) {
  const std::vector<float> freqs = {440.0f, 1000.0f, 3000.0f};
  const float alpha = cq_alpha(12);
  const float q = 1.0f / alpha;
  Result<Matrix<std::complex<float>>> bank =
      build_cq_filterbank(freqs, 1024, 22050.0f, 1.0f, 0.0f, alpha);
  ASSERT_TRUE(bank.ok());
  ASSERT_EQ(bank.value().rows, 3u);
  // A 1024-point real FFT gives 1024 / 2 + 1 = 513 columns.
  ASSERT_EQ(bank.value().cols, 513u);
  for (size_t row = 0; row < freqs.size(); ++row) {
    const float length = cq_kernel_length(freqs[row], 22050.0f, q, 0.0f, alpha);
    // The bins sampled include bin 0 and the last bin, 512.
    for (size_t k : {0u, 7u, 20u, 46u, 139u, 512u}) {
      const std::complex<double> want =
          direct_bin(freqs[row], 1024, 22050.0f, length, k);
      const std::complex<float> got = bank.value().at(row, k);
      EXPECT_NEAR(got.real(), want.real(), 2e-6) << row << " " << k;
      EXPECT_NEAR(got.imag(), want.imag(), 2e-6) << row << " " << k;
    }
  }
}

TEST(CqFilterbank, PeakSitsAtTheCentreFrequency) {
  const std::vector<float> freqs = {1000.0f};
  Result<Matrix<std::complex<float>>> bank =
      build_cq_filterbank(freqs, 2048, 22050.0f, 1.0f, 0.0f, cq_alpha(12));
  ASSERT_TRUE(bank.ok());
  size_t peak = 0;
  for (size_t k = 0; k < bank.value().cols; ++k) {
    if (std::abs(bank.value().at(0, k)) > std::abs(bank.value().at(0, peak)))
      peak = k;
  }
  EXPECT_EQ(peak, 93u);  // round(1000 * 2048 / 22050)
  // Unit gain at the centre: the 1/D scale normalises the window's sum.
  EXPECT_NEAR(std::abs(bank.value().at(0, peak)), 0.5, 0.05);
}

TEST(CqFilterbank, BandWithoutKernelGivesZeroRow) {
  const std::vector<float> freqs = {440.0f};
  Result<Matrix<std::complex<float>>> bank =
      build_cq_filterbank(freqs, 64, 22050.0f, 0.0f, 0.0f, cq_alpha(12));
  ASSERT_TRUE(bank.ok());
  for (const auto& v : bank.value().data) EXPECT_EQ(v, std::complex<float>());
}

TEST(CqFilterbank, KernelLongerThanFftIsRejected) {
  const std::vector<float> freqs = {32.7f};
  // At 32.7 Hz the kernel length q * sr / f exceeds 1024 taps, so the call fails and names n_fft.
  Result<Matrix<std::complex<float>>> bank =
      build_cq_filterbank(freqs, 1024, 22050.0f, 1.0f, 0.0f, cq_alpha(12));
  ASSERT_TRUE(bank.is_error());
  EXPECT_EQ(bank.error().param(), "n_fft");
}

TEST(CqKernelLength, GammaShortensOnlyWhenPositive) {
  const float alpha = cq_alpha(12);
  const float q = 1.0f / alpha;
  const float plain = cq_kernel_length(55.0f, 22050.0f, q, 0.0f, alpha);
  // With gamma 0 the length is exactly q * sr / f; a negative gamma gives the same length, and
  // gamma 10 cuts it below half.
  EXPECT_FLOAT_EQ(plain, q * 22050.0f / 55.0f);
  EXPECT_EQ(cq_kernel_length(55.0f, 22050.0f, q, -3.0f, alpha), plain);
  EXPECT_LT(cq_kernel_length(55.0f, 22050.0f, q, 10.0f, alpha), plain / 2);
}

}  // namespace
}  // namespace kivolt
