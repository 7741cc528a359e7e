// Tuning estimation: how far pitches lie from the equal-tempered grid tuned
// to A4 = 440 Hz, as the median deviation from the nearest grid step, in
// semitones.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "error/kivolt_error.h"

namespace kivolt {

// The median (the upper middle value for an even count) of the deviations
// of the pitches > 0 from a grid of bins_per_octave steps (default 12), in
// semitones; 0 when no pitch is > 0. Errors: InvalidParameter
// "bins_per_octave" (0) and "pitches" (an infinite pitch), whose deviations
// are undefined.
Result<float> pitch_tuning(std::span<const float> pitches,
                           std::optional<uint64_t> bins_per_octave);

// pitch_tuning of the peak frequencies piptrack finds in y with n_fft
// (default 2048) and its default hop, each peak taking part only when its
// magnitude reaches a tenth of the strongest peak of its frame; 0 without
// y. Errors: InvalidParameter
// "bins_per_octave" (0), the errors of piptrack.
Result<float> estimate_tuning(std::optional<std::span<const float>> y,
                              uint32_t sr, std::optional<size_t> n_fft,
                              std::optional<uint64_t> bins_per_octave);

}  // namespace kivolt
