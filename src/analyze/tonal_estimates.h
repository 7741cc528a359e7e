// Key and chord estimates of a signal, kept beside the record's own key and
// chords rather than replacing them: the record's fields keep their
// template-matching values for callers that rely on them, and these are the
// better reading for people who choose music by key and chords.
//
// Thread safety: pure functions; the work runs on the worker pool.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "error/kivolt_error.h"
#include "tonal/estimates/chord_sequence.h"

namespace kivolt {

struct KeyLabel {
  std::string label;  // "A minor", "C# major"
  float confidence = 0.0f;  // [0, 1]
};

// The key of y (sr Hz). Errors: InvalidParameter "sr" (0), InvalidAudio for
// an empty signal or a non-finite sample, those of beat tracking and the
// transforms.
Result<KeyLabel> estimate_key(std::span<const float> y, uint32_t sr);

// The chords of y (sr Hz) between `beats` (frame indices at a hop of 512
// samples, as the record's beats), or between the beats tracked in y when
// none are given. Errors: those of estimate_key.
Result<std::vector<TimedChord>> estimate_chords(
    std::span<const float> y, uint32_t sr,
    std::optional<std::span<const uint64_t>> beats);

}  // namespace kivolt
