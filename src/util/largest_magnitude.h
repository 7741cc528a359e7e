// The largest magnitude among float samples, NaN ignored, at vector speed:
// a max reduction over floats does not vectorise (its order decides which
// NaN wins), while one over their magnitudes' bits does, and for values
// that are not NaN the bits order as the magnitudes do.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <span>

namespace kivolt {

// max |x| over x (0 when empty or all NaN); infinities count.
float largest_magnitude(std::span<const float> x);

// largest_magnitude of each run of `block` samples of x, in one pass:
// out[i] of x[i * block, (i + 1) * block), the last run ending with x.
// `out` holds ceil(x.size() / block) values; block > 0.
void largest_magnitudes(std::span<const float> x, size_t block,
                        std::span<float> out);

}  // namespace kivolt
