// What a constant-Q transform will cost, worked out from its arguments before
// anything is allocated or computed, so that arguments asking for an absurd
// transform (a far too low fmin, thousands of bins per octave) are refused at
// once instead of running for minutes through gigabytes.
//
// A pass applies one bank of kernels, one row per band and one column per bin
// of an FFT that holds the longest kernel, to the frames of the signal cut at
// that FFT size; building the bank takes two FFTs per band.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "error/kivolt_error.h"

namespace kivolt {

// Values of the largest filter bank a pass may build (256 MiB of
// complex64). Real banks are far smaller: 36 bins per octave down to C1 at
// 44.1 kHz, the inverse's bank of every band at once, holds under 2^25 / 3.
inline constexpr uint64_t kMaxCqBankValues = uint64_t{1} << 25;

// The FFT size of one octave of the forward transform: the smallest power of
// two holding its longest kernel (`longest` samples, a real number) and two
// hops.
uint64_t octave_fft_size(float longest, uint64_t hop);

// The FFT size of the inverse transform: the smallest power of two holding
// the longest kernel, or two hops when they are longer.
uint64_t inverse_fft_size(float longest, uint64_t hop);

// The longest kernel (samples, a real number) of the bands `freqs` (Hz) at
// `rate`; NaN lengths are passed over, and no band gives 0.
float longest_kernel(std::span<const float> freqs, float rate, float q,
                     float gamma, float alpha);

// Operations of one pass of `bands` bands over `frames` frames of n_fft
// samples, after checking that its bank fits in kMaxCqBankValues
// (InvalidParameter "bins_per_octave" otherwise).
Result<double> cq_pass_cost(uint64_t bands, uint64_t n_fft, uint64_t frames);

// Operations of the forward transform of `signal_length` samples at `rate`
// for the bands `freqs` (Hz, increasing), octave by octave as vqt runs them;
// the errors of cq_pass_cost for the first octave whose bank is too large.
Result<double> vqt_cost(size_t signal_length, float rate, uint64_t hop,
                        std::span<const float> freqs, uint64_t bins_per_octave,
                        float filter_scale, float gamma, float alpha);

}  // namespace kivolt
