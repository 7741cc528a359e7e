// Onset picking: local maxima of a normalised onset envelope that stand out
// from their neighbourhood mean by `delta`, at least a minimum spacing
// apart, optionally moved back to the preceding envelope minimum.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// Ascending onset frames. Uses `onset_envelope` when given, else the
// onset_strength of `y`. `wait` is the minimum spacing in frames (0: 30 ms).
// Errors: InvalidParameter "y" (neither input), "hop_length" (0), and those
// of onset_strength.
Result<std::vector<size_t>> onset_detect(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, bool backtrack, float delta, size_t wait);

}  // namespace kivolt
