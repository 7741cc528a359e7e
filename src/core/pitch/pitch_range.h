// The search range of the YIN trackers: the checked frequency bounds and the
// lags (in samples) they correspond to at a sample rate.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "error/kivolt_error.h"

namespace kivolt {

struct PeriodRange {
  size_t min_period = 0;  // ⌊sr / fmax⌋ samples
  size_t max_period = 0;  // ⌈sr / fmin⌉ samples, saturated
};

// The lags of fmax and fmin at sr, in float32 and converted to counts
// (negative → 0, beyond the count range → the largest count). Errors:
// InvalidParameter "fmin" unless fmin is finite and > 0, "fmax" unless fmax
// is finite and > fmin; a grid of periods or pitch bins is meaningless (or
// unallocatable) otherwise.
Result<PeriodRange> period_range(uint32_t sr, float fmin, float fmax);

// The pitch grid of pYIN between the checked bounds fmin and fmax:
// ⌊bins_per_octave · log2(fmax / fmin)⌋ + 1 bins. InvalidParameter "fmin"
// when fmax / fmin overflows float32 (fmin near 0 against a large fmax),
// which would otherwise saturate the count and wrap it to 0 bins.
Result<size_t> pitch_bin_count(float fmin, float fmax, float bins_per_octave);

// The InvalidParameter "fmin" of a frame too short for fmin's period:
// "fmin={fmin}Hz requires frame_length >= {needed}", followed by
// ", got {frame_length}" when one is given.
KivoltError frame_too_short(float fmin, size_t needed);
KivoltError frame_too_short(float fmin, size_t needed, size_t frame_length);

}  // namespace kivolt
