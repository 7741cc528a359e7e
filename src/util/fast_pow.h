// pow and log2 over whole arrays of float32 values: the loops libm's powf
// and log2f cannot vectorise, for the element-wise powers of spectrogram
// normalisation and the pitch classes of spectral peaks.
//
// Positive, finite, normal bases take a branch-free path: the logarithm and
// the exponential are polynomials evaluated in double, whose error (below
// 1e-9 relative) is far under the final rounding to float32, so every value
// is within one unit in the last place of powf's, and almost every value
// equals it. The exponent 0.5 takes the correctly rounded square
// root instead. Every other base (zero, negative, subnormal, infinite, NaN)
// and every non-finite exponent goes through std::pow itself, so the special
// cases keep powf's exact values.
//
// The arithmetic is plain IEEE double, without fused multiply-adds, so the
// results do not depend on the vector width of the processor that runs it.
//
// Thread safety: pure function.
#pragma once

#include <span>

namespace kivolt {

// out[i] = pow(x[i], exponent) for every i (x.size() == out.size()); x and
// out may be the same array.
void fast_pow(std::span<const float> x, float exponent, std::span<float> out);

// out[i] = log2(x[i]) for every i, by the same polynomial logarithm:
// positive normal values within one unit in the last place of log2f; every
// other value through std::log2 itself. x and out may be the same array.
void fast_log2(std::span<const float> x, std::span<float> out);

}  // namespace kivolt
