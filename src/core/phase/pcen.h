// Per-channel energy normalisation (PCEN) of a magnitude or power
// spectrogram: each bin is divided by a power of its own energy smoothed
// along time by a first-order IIR filter, then compressed by a biased root.
//
// Thread safety: pure function, on the calling thread.
#pragma once

#include <cstdint>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// PCEN of s (bins, frames), same shape. The smoother's time constant is
// time_constant seconds at frames hop_length samples apart at sr Hz. No
// parameter but hop_length is checked: NaN and infinities pass through the
// arithmetic. Errors: InvalidParameter "hop_length" (0), "s" (rows but no
// frames).
Result<Matrix<float>> pcen(MatrixView<float> s, float sr, uint64_t hop_length,
                           float gain, float bias, float power,
                           float time_constant, float eps);

}  // namespace kivolt
