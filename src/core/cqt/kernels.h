// Constant-Q kernels: the Hann-windowed complex exponentials whose FFTs,
// applied to the bins of a rectangular-window STFT, give the response of one
// constant-Q (or variable-Q) band per row.
//
// A band of centre frequency f at rate sr has a kernel of D(f) = Q sr / f
// samples (Q sr / (f + gamma / alpha) with a positive gamma), where
// alpha = 2^(1 / bins_per_octave) - 1 is the relative bandwidth of one bin and
// Q = filter_scale / alpha. All arithmetic is float32.
//
// Thread safety: pure functions.
#pragma once

#include <complex>
#include <cstddef>
#include <cstdint>
#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// alpha = 2^(1 / bins_per_octave) - 1, the bandwidth of a bin relative to its
// centre frequency.
float cq_alpha(uint64_t bins_per_octave);

// D(f), the length in samples (a real number) of the kernel of frequency f
// at rate sr, for q = filter_scale / alpha; gamma widens the bands only when
// positive. Zero, negative or NaN lengths mean the band has no kernel.
float cq_kernel_length(float f, float sr, float q, float gamma, float alpha);

// One row per frequency of `freqs` (Hz), n_fft / 2 + 1 columns: the complex
// FFT, at the non-negative bins, of the kernel of that frequency centred in
// n_fft samples and scaled by 1 / D. A band without kernel gives a zero row.
// Errors: InvalidParameter "n_fft" when a kernel is longer than n_fft; Fft
// ("filter rfft re" / "filter rfft im") when a transform fails.
Result<Matrix<std::complex<float>>> build_cq_filterbank(
    std::span<const float> freqs, size_t n_fft, float sr, float filter_scale,
    float gamma, float alpha);

}  // namespace kivolt
