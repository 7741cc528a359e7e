// Clamping to the unit interval, the last step of most descriptor scores.
#pragma once

#include <algorithm>

namespace kivolt {

// min(1, max(0, v)): v limited to [0, 1], and NaN read as 0, so a score
// never carries a NaN from an overflowing input.
inline float clamp01(float v) { return std::min(1.0f, std::max(0.0f, v)); }

}  // namespace kivolt
