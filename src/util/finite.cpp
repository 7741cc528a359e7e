#include "util/finite.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>

namespace kivolt {
namespace {

// Samples tested together before the first bad one is searched for.
constexpr size_t kScanBlockSamples = 4096;

}  // namespace

// Each block is first tested branch-free on the exponent bits (all ones
// exactly for NaN and infinities), which the compiler vectorises; only a
// block that fails is searched sample by sample.
size_t first_non_finite(std::span<const float> y) {
  constexpr uint32_t kExponentBits = 0x7f800000u;
  for (size_t begin = 0; begin < y.size(); begin += kScanBlockSamples) {
    size_t end = std::min(y.size(), begin + kScanBlockSamples);
    uint32_t any = 0;
    for (size_t i = begin; i < end; ++i) {
      any |= (std::bit_cast<uint32_t>(y[i]) & kExponentBits) == kExponentBits;
    }
    if (any == 0) continue;
    for (size_t i = begin; i < end; ++i) {
      if (!std::isfinite(y[i])) return i;
    }
  }
  return y.size();
}

KivoltError non_finite_sample_error(size_t index) {
  return KivoltError::invalid_audio("signal sample at index " +
                                    std::to_string(index) + " is not finite");
}

Status check_finite_samples(std::span<const float> y) {
  const size_t i = first_non_finite(y);
  if (i == y.size()) return ok_status();
  return non_finite_sample_error(i);
}

}  // namespace kivolt
