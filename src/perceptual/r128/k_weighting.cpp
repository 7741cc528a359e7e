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
// After this long from rest the filters' memory of the start lies below
// 1e-14 of the signal.
constexpr double kWarmupSeconds = 0.15;

struct Coefficients {
  double b0, b1, b2, a1, a2;  // the shelf
  double h1, h2;              // the high pass's poles; its numerator is [1, -2, 1]
};

using StepSums = std::array<double, kLanes>;
using Floats = float __attribute__((vector_size(kLanes * sizeof(float))));

// Runs the cascade from rest over `count` frames of all lanes, frame i's
// input being gather(i), and stores the sums of the squares of frames
// [counted_from, count) step by step of `step_frames` in `sums`.
template <class Gather>
[[gnu::always_inline]] inline void run_lanes(const Coefficients& k,
                                             Gather&& gather, size_t count,
                                             size_t counted_from,
                                             size_t step_frames,
                                             StepSums* sums) {
  Lanes sz1{}, sz2{}, hz1{}, hz2{};
  Lanes step_sum{};
  size_t in_step = 0;
  for (size_t i = 0; i < count; ++i) {
    const Lanes x = gather(i);
    const Lanes y = k.b0 * x + sz1;
    sz1 = (k.b1 * x + sz2) - k.a1 * y;
    sz2 = k.b2 * x - k.a2 * y;
    const Lanes z = y + hz1;
    hz1 = (hz2 - 2.0 * y) - k.h1 * z;
    hz2 = y - k.h2 * z;
    if (i < counted_from) continue;
    step_sum += z * z;
    if (++in_step == step_frames) {
      __builtin_memcpy(sums++, &step_sum, sizeof step_sum);
      step_sum = Lanes{};
      in_step = 0;
    }
  }
}

// The lanes' input when each of kLanes / kChannels segments gives its
// kChannels neighbouring samples of a frame, read together.
template <size_t kChannels>
[[gnu::always_inline]] inline Lanes whole_frames(const float* const* starts,
                                                 size_t i) {
  constexpr size_t kSegments = kLanes / kChannels;
  float f[kLanes];
  for (size_t g = 0; g < kSegments; ++g) {
    __builtin_memcpy(f + g * kChannels, starts[g] + i * kChannels,
                     kChannels * sizeof(float));
  }
  Floats v;
  __builtin_memcpy(&v, f, sizeof v);
  return __builtin_convertvector(v, Lanes);
}

// run_lanes over segments of `channels` (1, 2, 4 or 8) channels, lane l
// taking channel l mod channels of the segment starting at
// starts[l / channels].
KIVOLT_VECTOR_VERSIONS void filter_whole_segments(
    const Coefficients& k, const float* const* starts, size_t channels,
    size_t count, size_t counted_from, size_t step_frames, StepSums* sums) {
  switch (channels) {
    case 1:
      return run_lanes(k, [&](size_t i) { return whole_frames<1>(starts, i); },
                       count, counted_from, step_frames, sums);
    case 2:
      return run_lanes(k, [&](size_t i) { return whole_frames<2>(starts, i); },
                       count, counted_from, step_frames, sums);
    case 4:
      return run_lanes(k, [&](size_t i) { return whole_frames<4>(starts, i); },
                       count, counted_from, step_frames, sums);
    default:
      return run_lanes(k, [&](size_t i) { return whole_frames<8>(starts, i); },
                       count, counted_from, step_frames, sums);
  }
}

// run_lanes for any channel count, lane l reading sources[l][i * channels]
// (null: silence), gathered lane by lane a chunk of frames at a time.
KIVOLT_VECTOR_VERSIONS void filter_any_lanes(
    const Coefficients& k, const std::array<const float*, kLanes>& sources,
    size_t channels, size_t count, size_t counted_from, size_t step_frames,
    StepSums* sums) {
  constexpr size_t kChunk = 512;
  alignas(64) double input[kChunk][kLanes];
  size_t filled_to = 0;
  run_lanes(
      k,
      [&](size_t i) {
        if (i == filled_to) {
          const size_t n = std::min(kChunk, count - i);
          for (size_t l = 0; l < kLanes; ++l) {
            const float* from = sources[l] ? sources[l] + i * channels : nullptr;
            for (size_t j = 0; j < n; ++j) {
              input[j][l] = from ? from[j * channels] : 0.0;
            }
          }
          filled_to = i + n;
        }
        Lanes x;
        __builtin_memcpy(&x, input[i % kChunk], sizeof x);
        return x;
      },
      count, counted_from, step_frames, sums);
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
  const bool whole = kLanes % channels == 0;
  std::vector<StepSums> sums;
  for (size_t round = 0; round < pairs; round += kLanes) {
    const size_t used = std::min(kLanes, pairs - round);
    std::array<const float*, kLanes> sources{};
    size_t longest = 0;
    for (size_t l = 0; l < used; ++l) {
      const KWeightedSegment& s = segments[(round + l) / channels];
      sources[l] = frames.data() + (s.start - warmup_frames_) * channels +
                   (round + l) % channels;
      longest = std::max(longest, s.steps);
    }
    sums.assign(longest, StepSums{});
    const size_t count = warmup_frames_ + longest * step_frames;
    if (whole) {
      // Lanes past the last segment repeat the first; their sums are not
      // read.
      std::array<const float*, kLanes> starts{};
      for (size_t g = 0; g < kLanes / channels; ++g) {
        starts[g] = sources[g * channels < used ? g * channels : 0];
      }
      filter_whole_segments(k, starts.data(), channels, count,
                            warmup_frames_, step_frames, sums.data());
    } else {
      filter_any_lanes(k, sources, channels, count, warmup_frames_,
                       step_frames, sums.data());
    }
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
