// The true peak of BS.1770 Annex 2 over the channels of a stream: the
// largest magnitude of each channel oversampled 4x with a 48-tap
// interpolation filter, the samples themselves included.
//
// Most of a programme lies well below its peak: a stretch whose samples
// (of any channel) cannot interpolate to more than the peak found so far
// (their largest magnitude times the filter's gain on any input) is not
// interpolated.
//
// Thread safety: one instance per stream and thread.
#pragma once

#include <cstddef>
#include <vector>

namespace kivolt {

class TruePeak {
 public:
  // Frames a position's interpolation reads before and after it.
  static constexpr size_t kReachBefore = 5;
  static constexpr size_t kReachAfter = 6;

  // Takes the frames [first, end) of `frames` (interleaved over `channels`),
  // whose kReachBefore frames before (first >= kReachBefore) and
  // kReachAfter after are readable (silence beyond the stream's ends).
  void scan(const float* frames, size_t first, size_t end, size_t channels);

  double true_peak() const { return peak_; }    // linear
  double sample_peak() const { return sample_peak_; }

 private:
  double peak_ = 0.0;
  double sample_peak_ = 0.0;
  std::vector<float> run_peaks_;  // scan's, kept for its next call
};

}  // namespace kivolt
