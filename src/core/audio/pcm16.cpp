#include "core/audio/pcm16.h"

#include <algorithm>
#include <cmath>

namespace kivolt {

void to_pcm16(std::span<const float> samples, std::span<int16_t> out) {
  const size_t n = std::min(samples.size(), out.size());
  for (size_t i = 0; i < n; ++i) {
    const float clipped = std::min(1.0f, std::max(-1.0f, samples[i]));
    out[i] = static_cast<int16_t>(std::nearbyint(clipped * 32767.0f));
  }
}

}  // namespace kivolt
