#include "core/audio/stream_limits.h"

namespace kivolt {

std::string stream_shape_problem(uint64_t sample_rate, uint64_t channels) {
  if (sample_rate < kMinSampleRate || sample_rate > kMaxSampleRate) {
    return "sample rate " + std::to_string(sample_rate) + " Hz outside " +
           std::to_string(kMinSampleRate) + ".." +
           std::to_string(kMaxSampleRate) + " Hz";
  }
  if (channels < 1 || channels > kMaxChannels) {
    return "channel count " + std::to_string(channels) + " outside 1.." +
           std::to_string(kMaxChannels);
  }
  return {};
}

}  // namespace kivolt
