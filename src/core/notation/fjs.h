// Short interval names for frequency ratios ("P5", "M3"), tried against the
// just ratios of a table after octave reduction; a ratio near none of them is
// written as its reduced value with four decimals ("1.0535").
//
// Pure functions, safe from any thread. Unusable ratios (at or below 0,
// NaN, infinite) give the empty string.
#pragma once

#include <string>

namespace kivolt {

// Name of `interval` among the unison, the perfect intervals and the major
// intervals.
std::string interval_to_fjs(float interval);

// Name of hz / ref_hz among all twelve intervals of the table, minor ones
// included.
std::string hz_to_fjs(float hz, float ref_hz);

}  // namespace kivolt
