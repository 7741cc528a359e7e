// The energy of a spectrogram-like array at the harmonics of a fundamental
// frequency that changes from frame to frame.
//
// Thread safety: pure function, on the calling thread.
#pragma once

#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// (len(harmonics), frames): element (j, t) is frame t of s read at
// harmonics[j] * f0[t] Hz, interpolated between the two rows that bracket it;
// at the top row (or on a flat stretch of the grid) the lower row's value is
// taken. Frames whose f0 is not positive (NaN included) keep fill_value.
// freqs gives the frequency of each row of s, in Hz, increasing.
// Errors: ShapeMismatch (f0 does not have one value per frame),
// InvalidParameter "harmonics" (a result beyond memory); ShapeMismatch when
// freqs has fewer entries than s has rows; InvalidParameter "s" when s has
// no rows to read.
Result<Matrix<float>> f0_harmonics(MatrixView<float> s,
                                   std::span<const float> freqs,
                                   std::span<const float> f0,
                                   std::span<const float> harmonics,
                                   float fill_value);

}  // namespace kivolt
