// The energy of a spectrogram-like array at every harmonic of every row's
// frequency, by linear interpolation between the two rows that bracket it.
//
// Thread safety: pure function, on the calling thread.
#pragma once

#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// (len(harmonics) * rows, frames): row h * rows + i holds s read at
// harmonics[h] * freqs[i]. Targets at or above the top frequency (and rows
// on a flat stretch of the grid) keep fill_value; targets below the grid
// take row 0. freqs gives the frequency of each row of s, in Hz, increasing.
// Errors: InvalidParameter "harmonics" (a result beyond memory); an
// ShapeMismatch when freqs has fewer entries than s has rows.
Result<Matrix<float>> interp_harmonics(MatrixView<float> s,
                                       std::span<const float> freqs,
                                       std::span<const float> harmonics,
                                       float fill_value);

}  // namespace kivolt
