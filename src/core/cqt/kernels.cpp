/*
 * Builds constant-Q kernel banks. cq_alpha gives the relative bandwidth, and cq_kernel_length
 * gives each band's kernel length. For each band, build_cq_filterbank centres a Hann-windowed
 * complex exponential in n_fft samples and keeps its FFT at the non-negative bins. A row stays
 * zero when its tap count is 0.
 */
#include "core/cqt/kernels.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/convert.h"
#include "core/fft.h"
#include "dsp/windows.h"
#include "util/constants.h"

namespace kivolt {
namespace {

// Symmetric Hann: the kernel tapers to zero at both of its ends.
constexpr float kHannCoefficients[] = {0.5f, 0.5f};

}  // namespace

float cq_alpha(uint64_t bins_per_octave) {
  // For bins_per_octave 12 this gives 2^(1/12) - 1, about 0.0595.
  return std::exp2(1.0f / static_cast<float>(bins_per_octave)) - 1.0f;
}

float cq_kernel_length(float f, float sr, float q, float gamma, float alpha) {
  // A NaN gamma fails this test and takes the plain Q sr / f length.
  if (gamma > 0.0f) return q * sr / (f + gamma / alpha);
  return q * sr / f;
}

Result<Matrix<std::complex<float>>> build_cq_filterbank(
    std::span<const float> freqs, size_t n_fft, float sr, float filter_scale,
    float gamma, float alpha) {
  const float q = filter_scale / alpha;
  const size_t bins = n_fft / 2 + 1;
  auto bank = Matrix<std::complex<float>>::zeros(freqs.size(), bins);
  std::vector<float> re(n_fft);
  std::vector<float> im(n_fft);
  std::vector<std::complex<float>> re_bins(bins);
  std::vector<std::complex<float>> im_bins(bins);
  for (size_t row = 0; row < freqs.size(); ++row) {
    const float f = freqs[row];
    const float length = cq_kernel_length(f, sr, q, gamma, alpha);
    const uint64_t taps = to_count(std::ceil(length));
    if (taps == 0) continue;
    // The kernel must fit inside the frame, or the centring offset below would underflow.
    if (taps > n_fft) {
      return KivoltError::invalid_parameter(
          "n_fft", "shorter than a kernel of " + std::to_string(taps) +
                       " samples");
    }
    const std::vector<float> window =
        general_cosine(taps, kHannCoefficients, /*periodic=*/false);
    std::fill(re.begin(), re.end(), 0.0f);
    std::fill(im.begin(), im.end(), 0.0f);
    // Centres the taps, for example n_fft 16 with 5 taps puts the kernel at samples 5 to 9.
    const size_t start = (n_fft - taps) / 2;
    const float angular = f * kTwoPi;
    for (size_t m = 0; m < taps; ++m) {
      const float phase = (static_cast<float>(m) / sr) * angular;
      // Dividing by the real length rather than by taps keeps each band's gain independent of
      // rounding.
      re[start + m] = window[m] * std::cos(phase) / length;
      im[start + m] = window[m] * std::sin(phase) / length;
    }
    // The kernel is complex; two real transforms combine into its complex
    // transform at the non-negative bins.
    if (!rfft(re, re_bins).ok()) return KivoltError::fft("filter rfft re");
    if (!rfft(im, im_bins).ok()) return KivoltError::fft("filter rfft im");
    std::span<std::complex<float>> out = bank.row(row);
    for (size_t k = 0; k < bins; ++k) {
      out[k] = {re_bins[k].real() - im_bins[k].imag(),
                re_bins[k].imag() + im_bins[k].real()};
    }
  }
  return bank;
}

}  // namespace kivolt
