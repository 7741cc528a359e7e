#include "core/audio/half_band.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "util/finite.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Weights of the odd offsets 1, 3, ..., 15 of the low-pass.
constexpr float kHalfBandCentre = 0.50080824f;
constexpr float kHalfBandOdd[] = {
    0.3156196f,   -0.09693834f,  0.049098965f,   -0.026785038f,
    0.014093889f, -0.006730092f, 0.0029373325f, -0.0017003973f,
};
static_assert(std::size(kHalfBandOdd) * 2 - 1 == kHalfBandReach);

// Outputs halved at a time by halve_range: their window fits in L1.
constexpr size_t kRangeBlock = 2048;

// Output k is centred on odd[k + 7]; its odd offsets -(2t + 1) and 2t + 1
// are even[k + 7 - t] and even[k + 8 + t]. Every term of every output thus
// is a contiguous run over k, which vectorises across outputs while each
// output adds its terms in the filter's order.
void half_bands(const float* __restrict even, const float* __restrict odd,
                size_t count, float* __restrict out) {
  constexpr size_t kCentre = kHalfBandReach / 2;
  for (size_t k = 0; k < count; ++k) {
    float acc = kHalfBandCentre * odd[k + kCentre];
#pragma GCC unroll 8
    for (size_t t = 0; t < std::size(kHalfBandOdd); ++t) {
      acc += kHalfBandOdd[t] *
             (even[k + kCentre - t] + even[k + kCentre + 1 + t]);
    }
    out[k] = acc;
  }
}

// Output 0 of half_bands() when a pair sum of finite samples near the top
// of float32 overflowed: the same sums over the window's samples halved,
// doubled at the end. Halving and doubling are exact, so the value is the
// one the sums give without overflow.
float half_band_of_halved(const float* even, const float* odd) {
  float halved_even[kHalfBandReach + 1];
  float halved_odd[kHalfBandReach / 2 + 1];
  for (size_t i = 0; i < std::size(halved_even); ++i) {
    halved_even[i] = even[i] * 0.5f;
  }
  for (size_t i = 0; i < std::size(halved_odd); ++i) {
    halved_odd[i] = odd[i] * 0.5f;
  }
  float value = 0.0f;
  half_bands(halved_even, halved_odd, 1, &value);
  return value * 2.0f;
}

}  // namespace

KIVOLT_VECTOR_VERSIONS void half_band_outputs(const float* even,
                                              const float* odd, size_t count,
                                              float* out) {
  half_bands(even, odd, count, out);
  const std::span<float> emitted(out, count);
  for (size_t k = first_non_finite(emitted); k < count; ++k) {
    if (!std::isfinite(emitted[k])) {
      emitted[k] = half_band_of_halved(even + k, odd + k);
    }
  }
}

KIVOLT_VECTOR_VERSIONS void halve_range(std::span<const float> x,
                                        size_t first, std::span<float> out) {
  float even[kRangeBlock + kHalfBandReach + 1];
  float odd[kRangeBlock + kHalfBandReach + 1];
  // Window sample i of the block from output k0 on is x[2 k0 - 15 + i].
  const auto sample = [&](ptrdiff_t i) {
    return i >= 0 && static_cast<size_t>(i) < x.size()
               ? x[static_cast<size_t>(i)]
               : 0.0f;
  };
  for (size_t done = 0; done < out.size(); done += kRangeBlock) {
    const size_t count = std::min(kRangeBlock, out.size() - done);
    const ptrdiff_t origin = 2 * static_cast<ptrdiff_t>(first + done) -
                             static_cast<ptrdiff_t>(kHalfBandReach);
    const size_t pairs = count + kHalfBandReach;
    const bool inside =
        origin >= 0 && static_cast<size_t>(origin) + 2 * pairs <= x.size();
    if (inside) {
      const float* from = x.data() + origin;
      for (size_t i = 0; i < pairs; ++i) {
        even[i] = from[2 * i];
        odd[i] = from[2 * i + 1];
      }
    } else {
      for (size_t i = 0; i < pairs; ++i) {
        const ptrdiff_t at = origin + 2 * static_cast<ptrdiff_t>(i);
        even[i] = sample(at);
        odd[i] = sample(at + 1);
      }
    }
    half_band_outputs(even, odd, count, out.data() + done);
  }
}

}  // namespace kivolt
