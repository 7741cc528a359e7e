// The mel filter bank: triangular bands equally spaced on the mel scale
// (Slaney or HTK form), mapping the n_fft/2 + 1 bins of a spectrum onto
// n_mels bands, optionally area-normalised ("slaney").
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string_view>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Mel bank (n_mels, n_fft/2 + 1). fmax <= 0 means sr / 2; only the exact
// text "slaney" selects area normalisation. InvalidParameter "n_fft" or
// "n_mels" when the bank would not fit in memory.
Result<Matrix<float>> mel(float sr, size_t n_fft, size_t n_mels, float fmin,
                  float fmax, bool htk, std::string_view norm);

// Frequency in Hz of FFT bin k: (k * sr) / n_fft in float32.
float fft_bin_frequency(size_t k, float sr, size_t n_fft);

}  // namespace kivolt
