// The metrogram: for each window of the onset envelope, how strongly bars of
// 2 to 7 beats are present, read from the Fourier tempogram at the tempo of
// the bar (the beat tempo divided by the beats per bar).
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Metres of 2 ... 7 beats per bar: one row each.
inline constexpr size_t kMetrogramFirstMetre = 2;
inline constexpr size_t kMetrogramRows = 6;

// 6 x F salience, F = envelope length - win_length + 1 windows at hop 1,
// each column scaled to a maximum of 1. Uses `onset_envelope` when given,
// else the onset strength of `y`. Errors: InvalidParameter "y" (neither),
// InvalidParameter "win_length" (0), InsufficientData (envelope shorter than
// win_length), those of onset_strength and of the FFT.
Result<Matrix<float>> metrogram(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, size_t win_length);

}  // namespace kivolt
