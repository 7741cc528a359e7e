#include "core/audio/decoded_stream.h"

#include <algorithm>

namespace kivolt {
namespace {

// The most a header may make the collector reserve up front; a longer
// stream grows its buffer as it goes.
constexpr double kMaxReserveSeconds = 3600.0;

}  // namespace

void StreamCollector::start(uint32_t sample_rate, size_t channels,
                            size_t expected_frames) {
  const auto most = static_cast<size_t>(kMaxReserveSeconds * sample_rate);
  samples_.reserve(std::min(expected_frames, most) * channels);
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
