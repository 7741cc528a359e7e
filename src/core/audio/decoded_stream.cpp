#include "core/audio/decoded_stream.h"

namespace kivolt {

void StreamCollector::start(uint32_t /*sample_rate*/, size_t channels,
                            size_t expected_frames) {
  samples_.reserve(expected_frames * channels);
}

void StreamCollector::take(std::span<const float> samples,
                           size_t /*channels*/) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
}

DecodedStream StreamCollector::finish(StreamInfo info) && {
  DecodedStream stream;
  static_cast<StreamInfo&>(stream) = std::move(info);
  stream.samples = std::move(samples_);
  return stream;
}

}  // namespace kivolt
