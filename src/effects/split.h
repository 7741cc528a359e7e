// The non-silent intervals of a signal, and their clean-up by a minimum
// pause and a minimum length.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt::effects {

// Samples [start, end) of the input.
struct Interval {
  size_t start = 0;
  size_t end = 0;

  bool operator==(const Interval&) const = default;
};

// The runs of non-silent frames (nonsilent_frames) as sample intervals:
// frame k stands for sample k · hop_length, and a run ends at the first
// silent frame after it (capped at len(y)) or at len(y). Ascending, not
// overlapping; empty for an all-silent signal. Errors: those of rms.
Result<std::vector<Interval>> split(std::span<const float> y,
                                    size_t frame_length, size_t hop_length,
                                    float top_db);

// split, then intervals separated by a pause shorter than
// min_silence_duration merged, then intervals shorter than
// min_signal_duration dropped (durations in seconds at sr, converted to
// samples by truncation; negative counts as 0; absent imposes nothing).
Result<std::vector<Interval>> split_with_constraints(
    std::span<const float> y, uint32_t sr, float top_db, size_t frame_length,
    size_t hop_length, std::optional<double> min_silence_duration,
    std::optional<double> min_signal_duration);

}  // namespace kivolt::effects
