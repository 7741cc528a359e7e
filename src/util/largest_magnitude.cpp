#include "util/largest_magnitude.h"

#include <bit>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {

KIVOLT_VECTOR_VERSIONS float largest_magnitude(std::span<const float> x) {
  constexpr int32_t kMagnitude = 0x7fffffff;
  constexpr int32_t kInfinity = 0x7f800000;
  const float* data = x.data();
  int32_t largest = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const int32_t bits = std::bit_cast<int32_t>(data[i]) & kMagnitude;
    const int32_t counted = bits > kInfinity ? 0 : bits;
    largest = counted > largest ? counted : largest;
  }
  return std::bit_cast<float>(largest);
}

}  // namespace kivolt
