// The onset envelope of the functions that take either a signal or a
// precomputed envelope: the envelope when given, else the onset strength of
// the signal.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// A copy of `onset_envelope` when given; else onset_strength(y, sr,
// hop_length) with its errors; InvalidParameter "y" with `missing_reason`
// when neither is given.
Result<std::vector<float>> envelope_or_onset_strength(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, std::string_view missing_reason);

}  // namespace kivolt
