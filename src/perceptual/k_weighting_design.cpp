/*
 * Computes the two K-weighting biquads for a sample rate. Each analogue corner is prewarped with
 * tan(omega / fs), then the bilinear-transform formulas for a high shelf and a high pass are
 * applied, with every coefficient normalised by a0.
 */
#include "perceptual/k_weighting_design.h"

#include <cmath>

namespace kivolt {
namespace {

constexpr double kShelfOmega = 5284.078578647628;  // pi * 1681.974450955533 Hz
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kShelfGainHigh = 1.584864701057791;
constexpr double kShelfGainBand = 1.2587209302035667;
constexpr double kHighPassOmega = 119.8061151453059;  // pi * 38.13547087602444 Hz
constexpr double kHighPassQ = 0.5003270373238773;

}  // namespace

KWeightingDesign k_weighting_design(uint32_t sample_rate) {
  const double fs = static_cast<double>(sample_rate);
  // At 48 kHz this k is tan(0.1101), about 0.110, so the shelf corner sits well below Nyquist.
  double k = std::tan(kShelfOmega / fs);
  double a0 = 1.0 + k / kShelfQ + k * k;
  const BiquadDesign shelf{
      (kShelfGainHigh + kShelfGainBand * k / kShelfQ + k * k) / a0,
      2.0 * (k * k - kShelfGainHigh) / a0,
      (kShelfGainHigh - kShelfGainBand * k / kShelfQ + k * k) / a0,
      2.0 * (k * k - 1.0) / a0, (1.0 - k / kShelfQ + k * k) / a0};
  // The same prewarping, applied to the high pass's lower corner.
  k = std::tan(kHighPassOmega / fs);
  a0 = 1.0 + k / kHighPassQ + k * k;
  // The numerator 1, -2, 1 places a double zero at DC, removing the steady component.
  const BiquadDesign high_pass{1.0 / a0, -2.0 / a0, 1.0 / a0,
                               2.0 * (k * k - 1.0) / a0,
                               (1.0 - k / kHighPassQ + k * k) / a0};
  return {shelf, high_pass};
}

}  // namespace kivolt
