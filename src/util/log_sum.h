// The sum of the natural logarithms of many values (the geometric mean of
// spectral flatness), without one logarithm per value: each float is 2^e m
// with m in [1, 2), so the sum is ln 2 times the sum of the exponents plus
// the logarithm of the product of the mantissas, which are multiplied in
// double precision. The result is in double, more accurate than a float
// sum of float logarithms.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>

namespace kivolt {

// Σ ln max(x[k], floor) for k = 0 ... n-1, for a positive normal `floor`:
// NaN when any x[k] is NaN, +infinity when any is +infinity.
double floored_log_sum(const float* x, size_t n, float floor);

}  // namespace kivolt
