// Magnitudes and angles of whole arrays of complex float32 values: the
// hypotf and atan2f loops libm cannot vectorise.
//
// Elements with finite parts, not both zero, take a branch-free path in
// double: the magnitude is sqrt(re^2 + im^2) rounded to float32, which is
// what hypotf computes for finite values, so magnitudes are hypotf's bit for
// bit; the angle reduces the ratio of the smaller to the larger part below
// tan(pi/8) and evaluates a series whose error (below 1e-11 relative) is far
// under the final rounding to float32: almost every angle is the correctly
// rounded one, and every angle is within one unit in the last place of
// atan2f's. Zeros and non-finite parts go through std::hypot and std::atan2.
//
// The arithmetic is plain IEEE double, without fused multiply-adds, so the
// results do not depend on the vector width of the processor that runs it.
//
// Thread safety: pure function.
#pragma once

#include <complex>
#include <span>

namespace kivolt {

// magnitude[i] = |z[i]| and angle[i] = atan2(imag, real) of z[i] for every
// i; the arrays have one size and do not overlap.
void fast_polar(std::span<const std::complex<float>> z,
                std::span<float> magnitude, std::span<float> angle);

// magnitude[i] = |z[i]| for every i, hypotf's bit for bit: the branch-free
// path takes zeros too, only non-finite parts go through std::hypot. The
// arrays have one size and do not overlap.
void fast_magnitude(std::span<const std::complex<float>> z,
                    std::span<float> magnitude);

}  // namespace kivolt
