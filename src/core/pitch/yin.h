// YIN fundamental-frequency estimation (de Cheveigné and Kawahara, 2002):
// per frame, the first trough of the cumulative mean normalised difference
// below a fixed threshold, refined by a parabola.
//
// Thread safety: pure function; runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// One frequency in Hz per frame of y (frames of frame_length samples every
// hop_length, default frame_length / 4, read from y itself without padding);
// NaN where no pitch is found. Errors: InvalidParameter "fmin" / "fmax"
// (bounds not 0 < fmin < fmax, finite), "fmin" ("fmin={}Hz requires
// frame_length >= {}, got {}") when the longest period does not fit in a
// frame, "hop_length" (0), InsufficientData (y shorter than one frame).
Result<std::vector<float>> yin(std::span<const float> y, float fmin, float fmax,
                               uint32_t sr, size_t frame_length,
                               std::optional<size_t> hop_length,
                               float trough_threshold);

}  // namespace kivolt
