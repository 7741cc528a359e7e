// The half-band decimator of resample() for an exact 2:1 reduction: a
// 31-tap low-pass whose even offsets other than the centre weigh nothing,
// evaluated on every other input sample, with zeros outside the signal.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kivolt {

// Whether a conversion from in_rate to out_rate is the exact 2:1 reduction
// this decimator makes.
constexpr bool is_halving(uint32_t in_rate, uint32_t out_rate) {
  return in_rate != out_rate &&
         static_cast<uint64_t>(in_rate) == 2 * static_cast<uint64_t>(out_rate);
}

// Input samples on each side of an output's centre that the filter reads.
inline constexpr size_t kHalfBandReach = 15;

// Outputs [0, count) of a window whose even samples are `even` and odd
// samples `odd` (at least count + kHalfBandReach of each): output k is
// centred on window sample 2k + kHalfBandReach. The window's samples are
// finite; a sum that overflows near the top of float32 is taken again on
// halved samples, so an output is infinite only when its value lies beyond
// float32.
void half_band_outputs(const float* even, const float* odd, size_t count,
                       float* out);

// Outputs [first, first + out.size()) of halving the finite signal x, the
// values resample(x, 2, 1) gives there: output k is centred on x[2k].
void halve_range(std::span<const float> x, size_t first, std::span<float> out);

}  // namespace kivolt
