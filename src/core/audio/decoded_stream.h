// DecodedStream: everything a reader got out of one audio file, before any
// windowing, channel mixing or resampling.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "core/audio/tags.h"

namespace kivolt {

struct DecodedStream {
  std::vector<float> samples;  // interleaved by frame, full scale
  size_t channels = 1;         // at least 1
  uint32_t sample_rate = 0;    // native rate in Hz
  std::optional<TrackTags> tags;  // only when requested, general path only
};

}  // namespace kivolt
