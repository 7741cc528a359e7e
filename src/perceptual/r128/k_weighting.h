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

namespace kivolt {

class KWeighting {
 public:
  KWeighting(uint32_t sample_rate, std::vector<double> channel_weights);

  // Filters `count` frames interleaved over the channels and returns the
  // sum of the squares of the filtered samples, each channel's weighted;
  // the filters' state carries over to the next call.
  double energy(const float* frames, size_t count);

 private:
  struct Coefficients {
    double b0, b1, b2, a1, a2;
  };
  struct State {
    double z1 = 0.0, z2 = 0.0;
  };

  Coefficients shelf_;
  Coefficients high_pass_;
  std::vector<double> weights_;
  std::vector<State> shelf_state_;      // per channel
  std::vector<State> high_pass_state_;  // per channel
  std::vector<double> sums_;            // per channel, of one call
};

}  // namespace kivolt
