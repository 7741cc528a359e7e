// Clamping to the unit interval, the last step of most descriptor scores.
#pragma once

#include <algorithm>

namespace kivolt {

// v limited to [0, 1]; NaN passes through unchanged.
inline float clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

}  // namespace kivolt
