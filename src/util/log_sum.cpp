#include "util/log_sum.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

constexpr size_t kLanes = 8;
// Mantissas multiplied into one lane before the lane is renormalised: their
// product stays below 2^kRunLength, far inside double's range.
constexpr size_t kRunLength = 256;

constexpr uint32_t kMantissaMask = 0x007fffff;
constexpr uint32_t kOneBits = 0x3f800000;  // 1.0f
constexpr uint32_t kInfinityBits = 0x7f800000;
constexpr int kMantissaBits = 23;
constexpr int32_t kExponentBias = 127;
constexpr double kLn2 = 0.69314718055994531;

// Multiplies the mantissas of max(x[k], floor) into `product` and adds their
// exponents to `exponent`, lane k mod kLanes, for n a multiple of kLanes and
// at most kLanes * kRunLength; the values are positive and normal. Returns
// the largest bit pattern seen (infinity or NaN when it is kInfinityBits or
// more).
KIVOLT_VECTOR_VERSIONS uint32_t
accumulate(const float* __restrict x, size_t n, float floor,
           double* __restrict product, int64_t* __restrict exponent) {
  // Local lanes, which stay in registers; the exponents of one run fit 32
  // bits.
  double products[kLanes];
  int32_t exponents[kLanes] = {};
  uint32_t largest[kLanes] = {};
  std::copy_n(product, kLanes, products);
  for (size_t k = 0; k < n; k += kLanes) {
    for (size_t lane = 0; lane < kLanes; ++lane) {
      const float v = std::max(x[k + lane], floor);
      const auto bits = std::bit_cast<uint32_t>(v);
      largest[lane] = std::max(largest[lane], bits);
      exponents[lane] +=
          static_cast<int32_t>(bits >> kMantissaBits) - kExponentBias;
      products[lane] *= static_cast<double>(
          std::bit_cast<float>((bits & kMantissaMask) | kOneBits));
    }
  }
  uint32_t most = 0;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    product[lane] = products[lane];
    exponent[lane] += exponents[lane];
    most = std::max(most, largest[lane]);
  }
  return most;
}

}  // namespace

double floored_log_sum(const float* x, size_t n, float floor) {
  double product[kLanes];
  int64_t exponent[kLanes] = {};
  std::fill_n(product, kLanes, 1.0);
  uint32_t largest = 0;
  const size_t whole = n - n % kLanes;
  for (size_t first = 0; first < whole; first += kLanes * kRunLength) {
    const size_t count = std::min(kLanes * kRunLength, whole - first);
    largest = std::max(largest, accumulate(x + first, count, floor, product, exponent));
    for (size_t lane = 0; lane < kLanes; ++lane) {
      int e = 0;
      product[lane] = std::frexp(product[lane], &e);
      exponent[lane] += e;
    }
  }
  double tail = 0.0;
  for (size_t k = whole; k < n; ++k) {
    const float v = std::max(x[k], floor);
    largest = std::max(largest, std::bit_cast<uint32_t>(v));
    tail += std::log(static_cast<double>(v));
  }
  // max(NaN, floor) is NaN, and a NaN's pattern lies above infinity's.
  if (largest > kInfinityBits) return std::numeric_limits<double>::quiet_NaN();
  if (largest == kInfinityBits) return std::numeric_limits<double>::infinity();
  int64_t exponents = 0;
  double logs = 0.0;
  for (size_t lane = 0; lane < kLanes; ++lane) {
    exponents += exponent[lane];
    logs += std::log(product[lane]);
  }
  return static_cast<double>(exponents) * kLn2 + logs + tail;
}

}  // namespace kivolt
