// The K-weighting of ITU-R BS.1770 for the channels of a stream, as the
// weighted energy of each 100 ms step: a high shelf (the head's acoustic
// effect) and a high pass in cascade, designed for the stream's rate and
// run in 64-bit float.
//
// Each filter waits on its own previous output, so one stream filtered
// sample by sample is bound by that wait. Segments of the stream are
// filtered side by side instead, each from rest a warm-up before its start:
// the filters forget their past within a fraction of a second (the high
// pass's poles, the slowest, lie at 38 Hz), so after the warm-up a
// segment's values are those of the stream filtered whole to within the
// rounding of doubles.
//
// Thread safety: const; one instance may serve any threads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "perceptual/k_weighting_design.h"

namespace kivolt {

struct KWeightedSegment {
  size_t start = 0;  // frame index into the frames given
  size_t steps = 0;
};

class KWeighting {
 public:
  // Filters run side by side: a segment's channels take neighbouring
  // lanes, and as many segments as fit fill the rest.
  static constexpr size_t kLanes = 8;

  KWeighting(uint32_t sample_rate, std::vector<double> channel_weights);

  // Frames a segment is filtered for before its first step counts.
  size_t warmup_frames() const { return warmup_frames_; }

  // Appends to `out`, segment after segment, the weighted energy (the sum
  // over the channels of their weights times their sums of squares) of
  // each step of `step_frames` frames of each segment. `frames` holds whole
  // frames interleaved over the channels; from every segment's warm-up on
  // it holds as many steps as the longest segment has (callers pad the
  // end with silence).
  void segment_energies(std::span<const float> frames,
                        std::span<const KWeightedSegment> segments,
                        size_t step_frames, std::vector<double>& out) const;

 private:
  BiquadDesign shelf_;
  BiquadDesign high_pass_;
  std::vector<double> weights_;
  size_t warmup_frames_;
};

}  // namespace kivolt
