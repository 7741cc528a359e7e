// The tonal frames of the most recent signal the key and chord estimates
// read, so that asking for both on one signal (as a catalogue does, one
// after the other) computes its frames once. A signal is recognised by its
// length, rate and a digest of its samples; the frames are about a
// hundredth of the signal's size, and only one signal's are kept.
//
// Thread safety: safe from any thread; callers share immutable frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "error/kivolt_error.h"
#include "tonal/estimates/chord_sequence.h"

namespace kivolt {

// tonal_frames(y, sr), computed or taken from the most recent call on the
// same samples. Errors: those of tonal_frames (never kept).
Result<std::shared_ptr<const TonalFrames>> recent_tonal_frames(
    std::span<const float> y, uint32_t sr);

}  // namespace kivolt
