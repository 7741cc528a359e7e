// DecodedStream: everything a reader got out of one audio file, before any
// windowing, channel mixing or resampling, and the sink that collects it.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio/sample_sink.h"
#include "core/audio/tags.h"

namespace kivolt {

// What a reader reports about a stream besides its samples.
struct StreamInfo {
  size_t channels = 1;         // at least 1
  uint32_t sample_rate = 0;    // native rate in Hz
  std::optional<TrackTags> tags;  // only when requested, general path only
};

struct DecodedStream : StreamInfo {
  std::vector<float> samples;  // interleaved by frame, full scale
};

// Keeps every sample, with the buffer reserved once for the expected length.
class StreamCollector : public SampleSink {
 public:
  void start(uint32_t sample_rate, size_t channels,
             size_t expected_frames) override;
  void take(std::span<const float> samples, size_t channels) override;

  // The collected stream with the reader's `info`.
  DecodedStream finish(StreamInfo info) &&;

 private:
  std::vector<float> samples_;
};

}  // namespace kivolt
