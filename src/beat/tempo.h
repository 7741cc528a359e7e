// Tempo from the mean autocorrelation tempogram of an onset envelope, for
// callers who want a tempo without beat tracking.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "error/kivolt_error.h"

namespace kivolt {

// Tempo in BPM: the lag of the mean tempogram (384-frame Hann-windowed
// autocorrelations) with the best score under a log-normal prior around
// start_bpm, among tempi 30 ... max_tempo; start_bpm when none qualifies or
// the envelope has 3 values or fewer. Uses `onset_envelope` when given,
// else the onset strength of `y`. Errors: InvalidParameter "y" (neither),
// those of onset_strength.
Result<float> tempo(std::optional<std::span<const float>> y,
                    std::optional<std::span<const float>> onset_envelope,
                    uint32_t sr, size_t hop_length, float start_bpm,
                    float max_tempo);

}  // namespace kivolt
