#include "perceptual/r128/k_weighting.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace kivolt {
namespace {

// BS.1770's filters at 48 kHz, given by their analogue prototypes so that
// they hold at every rate (the bilinear transform with these corner
// frequencies reproduces the standard's coefficients at 48 kHz).
constexpr double kShelfHz = 1681.974450955533;
constexpr double kShelfGainDb = 3.999843853973347;
constexpr double kShelfQ = 0.7071752369554196;
constexpr double kHighPassHz = 38.13547087602444;
constexpr double kHighPassQ = 0.5003270373238773;

}  // namespace

KWeighting::KWeighting(uint32_t sample_rate,
                       std::vector<double> channel_weights)
    : weights_(std::move(channel_weights)),
      shelf_state_(weights_.size()),
      high_pass_state_(weights_.size()),
      sums_(weights_.size()) {
  const double rate = static_cast<double>(sample_rate);
  double k = std::tan(std::numbers::pi * kShelfHz / rate);
  const double vh = std::pow(10.0, kShelfGainDb / 20.0);
  const double vb = std::pow(vh, 0.4996667741545416);
  double a0 = 1.0 + k / kShelfQ + k * k;
  shelf_ = {(vh + vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - vh) / a0,
            (vh - vb * k / kShelfQ + k * k) / a0, 2.0 * (k * k - 1.0) / a0,
            (1.0 - k / kShelfQ + k * k) / a0};
  k = std::tan(std::numbers::pi * kHighPassHz / rate);
  a0 = 1.0 + k / kHighPassQ + k * k;
  // The high pass keeps its numerator [1, -2, 1] unnormalised, as the
  // standard's coefficients do.
  high_pass_ = {1.0, -2.0, 1.0, 2.0 * (k * k - 1.0) / a0,
                (1.0 - k / kHighPassQ + k * k) / a0};
}

double KWeighting::energy(const float* frames, size_t count) {
  const size_t channels = weights_.size();
  const Coefficients s = shelf_;
  const Coefficients h = high_pass_;
  std::fill(sums_.begin(), sums_.end(), 0.0);
  // Frame by frame, the channels' filters side by side: each filter's
  // recursion waits on its previous sample, the channels' do not wait on
  // each other.
  for (size_t i = 0; i < count; ++i) {
    const float* frame = frames + i * channels;
    for (size_t c = 0; c < channels; ++c) {
      State& a = shelf_state_[c];
      State& b = high_pass_state_[c];
      const double x = frame[c];
      const double y = s.b0 * x + a.z1;
      a.z1 = s.b1 * x - s.a1 * y + a.z2;
      a.z2 = s.b2 * x - s.a2 * y;
      const double z = h.b0 * y + b.z1;
      b.z1 = h.b1 * y - h.a1 * z + b.z2;
      b.z2 = h.b2 * y - h.a2 * z;
      sums_[c] += z * z;
    }
  }
  double energy = 0.0;
  for (size_t c = 0; c < channels; ++c) energy += weights_[c] * sums_[c];
  return energy;
}

}  // namespace kivolt
