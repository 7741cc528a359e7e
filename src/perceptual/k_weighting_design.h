// The two filters of ITU-R BS.1770's K-weighting designed for a sample
// rate: a high shelf (the head's acoustic effect) and a high pass, from
// their analogue prototypes through the bilinear transform, which gives the
// standard's coefficients at 48 kHz and holds at every other rate.
//
// Thread safety: pure function.
#pragma once

#include <cstdint>

namespace kivolt {

// y[n] = b0 x[n] + b1 x[n-1] + b2 x[n-2] - a1 y[n-1] - a2 y[n-2].
struct BiquadDesign {
  double b0, b1, b2, a1, a2;
};

struct KWeightingDesign {
  BiquadDesign shelf;
  // Its numerator is [1, -2, 1] / a0: unity gain in the pass band.
  BiquadDesign high_pass;
};

KWeightingDesign k_weighting_design(uint32_t sample_rate);

}  // namespace kivolt
