// The true peak of BS.1770 Annex 2 for one channel of a stream that arrives
// block by block: the largest magnitude of the signal oversampled 4x with a
// 48-tap interpolation filter, the samples themselves included.
//
// Most of a programme lies well below its peak: a stretch whose samples
// cannot interpolate to more than the peak found so far (their largest
// magnitude times the filter's gain on any input) is not interpolated.
//
// Thread safety: one instance per channel and thread.
#pragma once

#include <cstddef>
#include <vector>

namespace kivolt {

class TruePeak {
 public:
  TruePeak();

  // Takes `count` samples read `stride` floats apart from `samples`.
  void add(const float* samples, size_t count, size_t stride);

  // The true peak of everything added (linear), the stream's end padded
  // with silence.
  double finish() const;

  // The largest magnitude of the samples themselves (linear).
  double sample_peak() const { return sample_peak_; }

 private:
  void interpolate(size_t end);

  std::vector<float> window_;  // samples not yet interpolated, with history
  size_t next_ = 0;            // the first position of window_ not done
  double peak_ = 0.0;
  double sample_peak_ = 0.0;
};

}  // namespace kivolt
