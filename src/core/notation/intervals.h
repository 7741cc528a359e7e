// Interval sets of tuning systems as frequency ratios within one octave
// (Pythagorean and prime-limited just intonation), and the frequencies of a
// bank of bins built from such a set.
//
// Evaluated in float32. Pure functions, safe from any thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// `ratio` moved by octaves into [1, 2). NaN for ratios that have no octave
// (zero, negative, infinite or NaN).
float octave_reduce(float ratio);

// `base` to the integer power `exponent` in float32, by repeated squaring; a
// negative exponent gives the reciprocal of the positive power.
float integer_power(float base, int64_t exponent);

// The n ratios 1.5^k for k = 0..n/2 and k = -(n - n/2 - 1)..-1 (k fifths up
// or down), octave-reduced and sorted ascending.
// InvalidParameter `bins_per_octave` for more than memory holds.
Result<std::vector<float>> pythagorean_intervals(uint64_t n);

// The n smallest distinct octave-reduced ratios of products of the primes up
// to `p` (only 2, 3 and 5 take part) with exponents -6..6, ascending.
std::vector<float> plimit_intervals(uint64_t p, uint64_t n);

// n_bins frequencies in Hz: bin i lies i / bins_per_octave octaves above
// fmin, times intervals[i % bins_per_octave] (1 where the set is shorter).
// InvalidParameter `bins_per_octave` for 0, `n_bins` for more than memory
// holds.
Result<std::vector<float>> interval_frequencies(
    uint64_t n_bins, float fmin, std::span<const float> intervals,
    uint64_t bins_per_octave);

}  // namespace kivolt
