#include "perceptual/r128/k_weighting.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

constexpr size_t kLanes = KWeighting::kLanes;
using Lanes = double __attribute__((vector_size(kLanes * sizeof(double))));
// Frames whose input is gathered lane by lane before it is filtered.
constexpr size_t kChunk = 512;
// After this long from rest the filters' memory of the start lies below
// e^-40 of the signal.
constexpr double kWarmupSeconds = 0.25;

struct Coefficients {
  double b0, b1, b2, a1, a2;  // the shelf
  double h1, h2;              // the high pass's poles; its numerator is [1, -2, 1]
};

struct LaneSource {
  const float* frames = nullptr;  // the lane's channel at its first frame
  bool used = false;
};

using StepSums = std::array<double, kLanes>;

// Filters `count` frames of every lane from rest, reading lane l's sample
// at sources[l].frames[i * channels], and stores the sums of the squares of
// frames [counted_from, count) step by step of `step_frames` in `sums`.
// Lanes that are not used read silence.
KIVOLT_VECTOR_VERSIONS void filter_lanes(
    const Coefficients& k, const std::array<LaneSource, kLanes>& sources,
    size_t channels, size_t count, size_t counted_from, size_t step_frames,
    StepSums* sums) {
  Lanes sz1{}, sz2{}, hz1{}, hz2{};
  Lanes step_sum{};
  size_t in_step = 0;
  alignas(64) double input[kChunk][kLanes];
  for (size_t begin = 0; begin < count; begin += kChunk) {
    const size_t n = std::min(kChunk, count - begin);
    for (size_t l = 0; l < kLanes; ++l) {
      const float* from = sources[l].frames + begin * channels;
      if (!sources[l].used) {
        for (size_t i = 0; i < n; ++i) input[i][l] = 0.0;
      } else if (channels == 2) {
        for (size_t i = 0; i < n; ++i) input[i][l] = from[2 * i];
      } else {
        for (size_t i = 0; i < n; ++i) input[i][l] = from[i * channels];
      }
    }
    for (size_t i = 0; i < n; ++i) {
      Lanes x;
      __builtin_memcpy(&x, input[i], sizeof x);
      const Lanes y = k.b0 * x + sz1;
      sz1 = (k.b1 * x + sz2) - k.a1 * y;
      sz2 = k.b2 * x - k.a2 * y;
      const Lanes z = y + hz1;
      hz1 = (hz2 - 2.0 * y) - k.h1 * z;
      hz2 = y - k.h2 * z;
      if (begin + i < counted_from) continue;
      step_sum += z * z;
      if (++in_step == step_frames) {
        __builtin_memcpy(sums++, &step_sum, sizeof step_sum);
        step_sum = Lanes{};
        in_step = 0;
      }
    }
  }
}

}  // namespace

KWeighting::KWeighting(uint32_t sample_rate,
                       std::vector<double> channel_weights)
    : weights_(std::move(channel_weights)),
      warmup_frames_(static_cast<size_t>(
          std::ceil(kWarmupSeconds * static_cast<double>(sample_rate)))) {
  const KWeightingDesign d = k_weighting_design(sample_rate);
  shelf_ = d.shelf;
  high_pass_ = d.high_pass;
}

void KWeighting::segment_energies(std::span<const float> frames,
                                  std::span<const KWeightedSegment> segments,
                                  size_t step_frames,
                                  std::vector<double>& out) const {
  const size_t channels = weights_.size();
  // The high pass is applied with the standard's unnormalised numerator
  // [1, -2, 1], without multiplying; only its poles are taken.
  const Coefficients k{shelf_.b0, shelf_.b1, shelf_.b2, shelf_.a1,
                       shelf_.a2, high_pass_.a1, high_pass_.a2};
  std::vector<size_t> offsets;  // of each segment's energies in `out`
  for (const KWeightedSegment& s : segments) {
    offsets.push_back(out.size());
    out.resize(out.size() + s.steps, 0.0);
  }
  // Lane l of a round takes a channel of the segment it falls on, the
  // pairs (segment, channel) taken in order; a segment with more channels
  // than lanes spreads over rounds.
  const size_t pairs = segments.size() * channels;
  std::vector<StepSums> sums;
  for (size_t round = 0; round < pairs; round += kLanes) {
    const size_t used = std::min(kLanes, pairs - round);
    std::array<LaneSource, kLanes> sources{};
    size_t longest = 0;
    for (size_t l = 0; l < used; ++l) {
      const KWeightedSegment& s = segments[(round + l) / channels];
      sources[l] = {frames.data() + (s.start - warmup_frames_) * channels +
                        (round + l) % channels,
                    true};
      longest = std::max(longest, s.steps);
    }
    sums.assign(longest, StepSums{});
    filter_lanes(k, sources, channels, warmup_frames_ + longest * step_frames,
                 warmup_frames_, step_frames, sums.data());
    for (size_t l = 0; l < used; ++l) {
      const size_t segment = (round + l) / channels;
      const double weight = weights_[(round + l) % channels];
      for (size_t t = 0; t < segments[segment].steps; ++t) {
        out[offsets[segment] + t] += weight * sums[t][l];
      }
    }
  }
}

}  // namespace kivolt
