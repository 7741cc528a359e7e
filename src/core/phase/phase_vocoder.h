// Time stretching of a complex STFT by a phase vocoder: output frames are
// read at steps of `rate` input frames, with magnitudes interpolated between
// the two neighbouring input frames and phases accumulated from the measured
// phase advance of each bin.
//
// Thread safety: pure function, on the calling thread.
#pragma once

#include <complex>
#include <optional>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// d (bins, n) stretched to (bins, ceil((n - 1) / rate) + 1) frames: rate 2
// plays twice as fast, 0.5 half as fast. n_fft = 2 (bins - 1); hop_length
// (samples between d's frames) defaults to n_fft / 4. Errors:
// InvalidParameter "rate" (not a positive finite number, or a result beyond
// memory), InvalidParameter "d" (fewer than 2 bins, or bins but no
// frames).
Result<Matrix<std::complex<float>>> phase_vocoder(
    MatrixView<std::complex<float>> d, float rate,
    std::optional<size_t> hop_length);

}  // namespace kivolt
