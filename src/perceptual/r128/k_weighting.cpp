#include "perceptual/r128/k_weighting.h"

#include <utility>

namespace kivolt {

KWeighting::KWeighting(uint32_t sample_rate,
                       std::vector<double> channel_weights)
    : weights_(std::move(channel_weights)),
      states_((weights_.size() + 1) / 2) {
  const KWeightingDesign d = k_weighting_design(sample_rate);
  shelf_ = d.shelf;
  // The high pass is applied with the standard's unnormalised numerator
  // [1, -2, 1], without multiplying; only its poles are taken.
  high_pass_ = {d.high_pass.a1, d.high_pass.a2};
}

template <bool kBoth>
KWeighting::Pair KWeighting::pair_energy(const float* frames, size_t count,
                                         PairState& state) const {
  const size_t channels = weights_.size();
  const BiquadDesign s = shelf_;
  const Poles h = high_pass_;
  Pair sz1 = state.shelf_z1, sz2 = state.shelf_z2;
  Pair hz1 = state.high_pass_z1, hz2 = state.high_pass_z2;
  Pair sum{};
  // Each recursion waits on its previous output: the terms that do not are
  // added first, so that the wait is one multiplication and two additions.
  for (size_t i = 0; i < count; ++i) {
    const float* frame = frames + i * channels;
    const Pair x = {frame[0], kBoth ? frame[1] : 0.0f};
    const Pair y = s.b0 * x + sz1;
    sz1 = (s.b1 * x + sz2) - s.a1 * y;
    sz2 = s.b2 * x - s.a2 * y;
    // The high pass's numerator is [1, -2, 1].
    const Pair z = y + hz1;
    hz1 = (hz2 - 2.0 * y) - h.a1 * z;
    hz2 = y - h.a2 * z;
    sum += z * z;
  }
  state = {sz1, sz2, hz1, hz2};
  return sum;
}

double KWeighting::energy(const float* frames, size_t count) {
  const size_t channels = weights_.size();
  double energy = 0.0;
  for (size_t c = 0; c < channels; c += 2) {
    const bool both = c + 1 < channels;
    PairState& state = states_[c / 2];
    const Pair sums = both ? pair_energy<true>(frames + c, count, state)
                           : pair_energy<false>(frames + c, count, state);
    energy += weights_[c] * sums[0];
    if (both) energy += weights_[c + 1] * sums[1];
  }
  return energy;
}

}  // namespace kivolt
