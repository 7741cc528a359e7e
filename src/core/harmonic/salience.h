// Harmonic salience: for every row of a spectrogram-like array, the weighted
// sum of the array at the rows nearest to the harmonics of that row's
// frequency.
//
// Thread safety: pure function, on the calling thread.
#pragma once

#include <optional>
#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// (rows, frames): element (i, t) = sum over j of w_j * s[q][t], q the row
// whose frequency is nearest to harmonics[j] * freqs[i] (lowest index on a
// tie), w_j = weights[j] where given, else 1. Rows with a non-positive
// frequency are 0. freqs gives the frequency of each row of s, in Hz.
// Errors: ShapeMismatch when freqs has fewer entries than s has rows;
// InvalidParameter "freqs" when a NaN frequency or harmonic leaves the
// nearest row undefined.
Result<Matrix<float>> salience(MatrixView<float> s,
                               std::span<const float> freqs,
                               std::span<const float> harmonics,
                               std::optional<std::span<const float>> weights);

}  // namespace kivolt
