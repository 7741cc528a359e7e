/*
 * Prices a constant-Q transform octave by octave, from the top band block down, with each octave's
 * FFT fitted to its longest kernel. cq_pass_cost checks each bank against kMaxCqBankValues before
 * pricing it. An even hop halves the signal, rate and hop for the next octave.
 */
#include "core/cqt/cost.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>

#include "core/convert.h"
#include "core/cqt/kernels.h"

namespace kivolt {

uint64_t octave_fft_size(float longest, uint64_t hop) {
  const uint64_t kernel = to_count(std::ceil(longest));
  // longest 1000.3, hop 600: ceil gives 1001, the max with 1200 is 1200, rounded up to 2048.
  return std::bit_ceil(std::max<uint64_t>(kernel, 2 * hop));
}

uint64_t inverse_fft_size(float longest, uint64_t hop) {
  // Only the kernel is rounded up here: the same 1000.3 and hop 600 give max(1024, 1200) = 1200.
  return std::max<uint64_t>(std::bit_ceil(to_count(std::ceil(longest))),
                            2 * hop);
}

float longest_kernel(std::span<const float> freqs, float rate, float q,
                     float gamma, float alpha) {
  float longest = 0.0f;
  for (float f : freqs) {
    // A NaN length compares false and is passed over.
    longest = std::max(longest, cq_kernel_length(f, rate, q, gamma, alpha));
  }
  return longest;
}

Result<double> cq_pass_cost(uint64_t bands, uint64_t n_fft, uint64_t frames) {
  const uint64_t bins = n_fft / 2 + 1;
  uint64_t values = 0;
  // The overflow test stops a product that wraps past 2^64 from slipping under the limit.
  if (__builtin_mul_overflow(bands, bins, &values) ||
      values > kMaxCqBankValues) {
    return KivoltError::invalid_parameter(
        "bins_per_octave",
        "with this fmin and filter_scale, needs a filter bank of " +
            std::to_string(bands) + " x " + std::to_string(bins) +
            " values, more than " + std::to_string(kMaxCqBankValues));
  }
  // std::max keeps log2 at 1 or more for n_fft of 0 or 1.
  const double size = static_cast<double>(n_fft);
  const double transforms = (2.0 * static_cast<double>(bands) +
                             static_cast<double>(frames)) *
                            size * std::log2(std::max(size, 2.0));
  return transforms +
         static_cast<double>(values) * static_cast<double>(frames);
}

Result<double> vqt_cost(size_t signal_length, float rate, uint64_t hop,
                        std::span<const float> freqs, uint64_t bins_per_octave,
                        float filter_scale, float gamma, float alpha) {
  const float q = filter_scale / alpha;
  // Rounds up: 30 bands at 12 per octave make 3 octaves, the first pass taking bands 24 to 29.
  const size_t octaves = (freqs.size() + bins_per_octave - 1) / bins_per_octave;
  double total = 0.0;
  for (size_t i = 0; i < octaves; ++i) {
    const size_t first = (octaves - i - 1) * bins_per_octave;
    const size_t last = std::min<size_t>(freqs.size(), first + bins_per_octave);
    const uint64_t n_fft = octave_fft_size(
        longest_kernel(freqs.subspan(first, last - first), rate, q, gamma,
                       alpha),
        hop);
    // Centred frames: one per hop of the signal, and one more.
    const uint64_t frames = hop == 0 ? 0 : signal_length / hop + 1;
    KV_ASSIGN_OR_RETURN(const double pass, cq_pass_cost(last - first, n_fft,
                                                        frames));
    total += pass;
    // An odd hop stops the halving, so every later octave keeps this rate and hop.
    if (hop % 2 == 0) {
      signal_length /= 2;
      rate *= 0.5f;
      hop /= 2;
    }
  }
  return total;
}

}  // namespace kivolt
