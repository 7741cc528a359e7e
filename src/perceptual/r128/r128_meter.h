// R128Meter: EBU R128 loudness of a multichannel stream that arrives block
// by block, on the stream's own channels at its own rate: integrated
// loudness (BS.1770: K-weighted energies of 400 ms blocks every 100 ms,
// channels summed with their weights, gated at -70 LUFS and 10 LU below
// the mean of what passes), loudness range (EBU Tech 3342 over the
// short-term loudness read every 100 ms), true peak (4x oversampled) and
// sample peak. It keeps one energy per 100 ms and the few seconds of
// samples the K-weighting has not filtered yet.
//
// Channel weights follow the usual file layouts: 1 for the front
// channels, 1.41 for the surround pair of five- and six-channel files, 0
// for the fourth channel (LFE) of a six-channel file.
//
// Thread safety: one instance per thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "perceptual/r128/k_weighting.h"
#include "perceptual/r128/true_peak.h"

namespace kivolt {

struct R128Values {
  // Integrated loudness in LUFS; none when every block lies below the
  // absolute gate (silence, or less than one 400 ms block).
  std::optional<double> integrated_lufs;
  double loudness_range_lu = 0.0;
  double true_peak = 0.0;    // linear, 1 = full scale
  double sample_peak = 0.0;  // linear
};

class R128Meter {
 public:
  // The samples held back for the K-weighting, besides its warm-up, stay
  // below about `batch_bytes` (as long as one 100 ms step of a segment per
  // lane fits): segments are shortened for files of many channels at high
  // rates. A batch that stays in the processor's cache between the copy in
  // and the filtering costs less than longer segments save on warm-ups.
  static constexpr size_t kBatchBytes = size_t{1} << 20;

  R128Meter(uint32_t sample_rate, size_t channels,
            size_t batch_bytes = kBatchBytes);

  // The next whole frames, interleaved over the meter's channels.
  void add(std::span<const float> frames);

  // The values of everything added.
  R128Values finish() const;

 private:
  // Appends to `steps` the mean square of each step of the first
  // `segments` segments of `pending` after its lead, the last of them
  // `last_steps` steps long; `pending` holds them whole (padded with
  // silence where the stream ended).
  // Filters the batch the pending frames fill, and keeps the lead after it.
  void filter_batch();
  void filter_segments(std::span<const float> pending, size_t segments,
                       size_t last_steps, std::vector<double>& steps) const;

  size_t channels_;
  size_t frames_per_step_;  // 100 ms
  size_t segment_steps_;    // filtered as one lane
  size_t segment_frames_;
  size_t batch_frames_;     // filtered at once: a segment per free lane
  KWeighting filter_;
  TruePeak peaks_;
  // Frames kept before the first step not yet filtered: the filter's
  // warm-up, and at least what the true peak reads around a position.
  size_t lead_;
  // Interleaved, of room for the lead and one batch, allocated once: the
  // lead (silence before the stream), then the frames since.
  std::vector<float> pending_;
  size_t filled_;      // frames of pending_ in use
  size_t peaks_from_;  // the first frame of pending_ not yet scanned for peaks
  std::vector<double> steps_;  // weighted mean square of each 100 ms
};

}  // namespace kivolt
