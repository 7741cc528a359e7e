// The chroma filter bank: Gaussian bumps that fold the n_fft/2 + 1 bins of a
// spectrum onto n_chroma pitch classes (class 0 on C for 12 classes), with a
// Gaussian weighting over octaves centred on octave 5.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Chroma bank (n_chroma, n_fft/2 + 1); the DC column is zero. `tuning` is in
// fractions of a class. InvalidParameter "n_fft" or "n_chroma" when the
// bank would not fit in memory.
Result<Matrix<float>> chroma(size_t n_fft, size_t n_chroma, float sr, float tuning);

}  // namespace kivolt
