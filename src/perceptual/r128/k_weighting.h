// The K-weighting of ITU-R BS.1770 for the channels of a stream that
// arrives block by block: a high shelf (the head's acoustic effect) and a
// high pass in cascade, designed for the stream's rate and run in 64-bit
// float, whose output is only ever needed as its weighted energy.
//
// Thread safety: one instance per stream and thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "perceptual/k_weighting_design.h"

namespace kivolt {

class KWeighting {
 public:
  KWeighting(uint32_t sample_rate, std::vector<double> channel_weights);

  // Filters `count` frames interleaved over the channels and returns the
  // sum of the squares of the filtered samples, each channel's weighted;
  // the filters' state carries over to the next call.
  double energy(const float* frames, size_t count);

 private:
  // Two channels' values side by side, so that both filters of a pair run
  // in one register; an odd last channel shares its pair with silence.
  using Pair = double __attribute__((vector_size(16)));
  struct Poles {
    double a1, a2;
  };
  struct PairState {
    Pair shelf_z1{}, shelf_z2{}, high_pass_z1{}, high_pass_z2{};
  };

  template <bool kBoth>
  Pair pair_energy(const float* frames, size_t count, PairState& state) const;

  BiquadDesign shelf_;
  Poles high_pass_;
  std::vector<double> weights_;
  std::vector<PairState> states_;  // per pair of channels
};

}  // namespace kivolt
