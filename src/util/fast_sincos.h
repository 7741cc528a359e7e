// sin and cos over whole arrays of float32 angles: the loops libm's sincosf
// cannot vectorise, for drawing many phases at once.
//
// Non-zero angles below kFastSinCosLimit in magnitude take a branch-free
// path: the angle is reduced by multiples of pi/2 (in two parts of pi/2
// below 2^18, in three beyond) and both functions are polynomials, all in
// double, whose error (below 1e-11 relative) is far under the final
// rounding to float32: almost every value is the correctly rounded one, and
// every value is within one unit in the last place of sinf's and cosf's.
// Zeros, larger and non-finite angles get std::sin's and std::cos's values.
//
// The arithmetic is plain IEEE double, without fused multiply-adds, so the
// results do not depend on the vector width of the processor that runs it.
//
// Thread safety: pure function.
#pragma once

#include <span>

namespace kivolt {

// Magnitude (radians) below which angles take the vector path.
inline constexpr float kFastSinCosLimit = 0x1p29f;

// sin_out[i] = sin(x[i]) and cos_out[i] = cos(x[i]) for every i; the three
// arrays have one size and do not overlap.
void fast_sincos(std::span<const float> x, std::span<float> sin_out,
                 std::span<float> cos_out);

}  // namespace kivolt
