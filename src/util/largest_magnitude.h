// The largest magnitude among float samples, NaN ignored, at vector speed:
// a max reduction over floats does not vectorise (its order decides which
// NaN wins), while one over their magnitudes' bits does, and for values
// that are not NaN the bits order as the magnitudes do.
//
// Thread safety: pure function.
#pragma once

#include <span>

namespace kivolt {

// max |x| over x (0 when empty or all NaN); infinities count.
float largest_magnitude(std::span<const float> x);

}  // namespace kivolt
