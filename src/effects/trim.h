// Leading and trailing silence: the bounds of the part of a signal between
// its first and its last non-silent frame.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <span>

#include "effects/split.h"
#include "error/kivolt_error.h"

namespace kivolt::effects {

// [first non-silent frame · hop_length, min(len(y), (last non-silent frame
// + 1) · hop_length)); (0, 0) for an all-silent signal; (0, min(len(y),
// hop_length)) when no frame reaches the threshold (a negative top_db).
// Errors: those of rms.
Result<Interval> trim(std::span<const float> y, size_t frame_length,
                      size_t hop_length, float top_db);

}  // namespace kivolt::effects
