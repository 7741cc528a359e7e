#include "core/audio/pcm16.h"

#include <algorithm>
#include <bit>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

constexpr uint32_t kSignBit = 0x80000000u;
constexpr uint32_t kOneBits = 0x3f800000u;  // 1.0f
// Adding and taking away 1.5 * 2^23 rounds a float of magnitude below 2^22
// to an integer, ties to even, as rint does; unlike rint, it vectorises.
constexpr float kRounder = 0x1.8p23f;

}  // namespace

// The clipping works on the bits: for floats that are not NaN, magnitudes
// order as their bits do, and integer comparisons vectorise where float
// ones (which may trap) do not.
KIVOLT_VECTOR_VERSIONS void to_pcm16(std::span<const float> samples,
                                     std::span<int16_t> out) {
  const size_t n = std::min(samples.size(), out.size());
  for (size_t i = 0; i < n; ++i) {
    const uint32_t bits = std::bit_cast<uint32_t>(samples[i]);
    const uint32_t magnitude = bits & ~kSignBit;
    const float clipped = std::bit_cast<float>(
        (bits & kSignBit) | (magnitude < kOneBits ? magnitude : kOneBits));
    const float rounded = (clipped * 32767.0f + kRounder) - kRounder;
    out[i] = static_cast<int16_t>(static_cast<int32_t>(rounded));
  }
}

}  // namespace kivolt
