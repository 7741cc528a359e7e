// LoudnessSink: the EBU R128 values of a stream measured block by block as
// a reader delivers it, on its own channels at its own rate, and, when
// asked, its mono mix at another rate (the signal `load` gives) from the
// same blocks. It holds the meter's 100 ms energies and the mono signal,
// never the stream.
//
// Thread safety: a sink serves one reader on one thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/resample_stream.h"
#include "core/audio/sample_sink.h"
#include "error/kivolt_error.h"
#include "perceptual/r128/r128_meter.h"

namespace kivolt {

struct FileLoudness {
  R128Values r128;
  uint32_t sample_rate = 0;  // the stream's own
  size_t channels = 0;
  std::vector<float> mono;  // at the requested rate; empty when none was
};

class LoudnessSink : public SampleSink {
 public:
  // `mono_rate` 0 keeps no mono signal.
  explicit LoudnessSink(uint32_t mono_rate) : mono_rate_(mono_rate) {}

  void start(uint32_t sample_rate, size_t channels, size_t) override;
  void take(std::span<const float> samples, size_t channels) override;

  // The values of everything taken (a stream without samples measured as
  // the empty stream it is); the resampler's errors.
  Result<FileLoudness> finish() &&;

 private:
  std::span<const float> mix(std::span<const float> samples, size_t channels);

  uint32_t mono_rate_;
  uint32_t sample_rate_ = 0;
  size_t channels_ = 1;
  std::optional<R128Meter> meter_;  // made at the first block's shape
  std::optional<ResampleStream> resampler_;
  std::vector<float> channel_;
  std::vector<float> mono_;
};

}  // namespace kivolt
