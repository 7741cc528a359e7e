#include "core/audio/pcm16.h"

#include <algorithm>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Adding and taking away 1.5 * 2^23 rounds a float of magnitude below 2^22
// to an integer, ties to even, as rint does; unlike rint, it vectorises.
constexpr float kRounder = 0x1.8p23f;

}  // namespace

KIVOLT_VECTOR_VERSIONS void to_pcm16(std::span<const float> samples,
                                     std::span<int16_t> out) {
  const size_t n = std::min(samples.size(), out.size());
  for (size_t i = 0; i < n; ++i) {
    const float clipped = std::min(1.0f, std::max(-1.0f, samples[i]));
    const float rounded = (clipped * 32767.0f + kRounder) - kRounder;
    out[i] = static_cast<int16_t>(static_cast<int32_t>(rounded));
  }
}

}  // namespace kivolt
