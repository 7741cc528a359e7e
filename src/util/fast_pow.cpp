#include "util/fast_pow.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Values computed at a time: the branch-free pass runs over a block, and
// only a block that holds a special base is passed over a second time.
constexpr size_t kBlock = 256;

// Float bit patterns: the smallest normal value, +infinity, and sqrt(0.5),
// the lower end of the mantissa range [sqrt(0.5), sqrt(2)) that keeps the
// logarithm's series argument small on both sides of 1.
constexpr uint32_t kSmallestNormalBits = 0x00800000;
constexpr uint32_t kInfinityBits = 0x7f800000;
constexpr uint32_t kSqrtHalfBits = 0x3f3504f3;
constexpr int kMantissaBits = 23;

// log2(m) = (2 / ln 2) atanh(s) = (2 / ln 2) s (1 + s^2/3 + s^4/5 + ...)
// with s = (m - 1) / (m + 1); |s| <= 0.1716 on the mantissa range, so the
// terms up to s^10/11 leave a relative error below 6e-11.
constexpr double kTwoOverLn2 = 2.8853900817779268;

// exp2(t) = 2^k e^u with k = round(t), u = (t - k) ln 2, |u| <= 0.3466: the
// Taylor series up to u^8/8! leaves a relative error below 3e-10.
constexpr double kLn2 = 0.69314718055994531;

// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer,
// which then sits in the low bits of the sum's pattern.
constexpr double kRoundingShifter = 0x1.8p52;
constexpr uint64_t kDoubleExponentBias = 1023;
constexpr int kDoubleMantissaBits = 52;

// Powers of 2 beyond +-1000 are outside float's range either way, and
// within these bounds 2^k stays a normal double.
constexpr double kExponentLimit = 1000.0;

bool is_regular(float x) {
  return std::bit_cast<uint32_t>(x) - kSmallestNormalBits <
         kInfinityBits - kSmallestNormalBits;
}

// The power runs in three passes over a block, each a short loop of its
// own: one long loop body per value would make its long dependency chains
// fill the processor's scheduler and leave the vector units waiting.

// t clamped to +-kExponentLimit; a NaN stays NaN.
[[gnu::always_inline]] inline double within_exponent_limit(double t) {
  const double low = t < -kExponentLimit ? -kExponentLimit : t;
  return low > kExponentLimit ? kExponentLimit : low;
}

// x[i] = 2^e m with m in [sqrt(0.5), sqrt(2)): s[i] = (m - 1) / (m + 1) and
// e[i] = e, for the regular x[i]. Returns whether any x[i] is not regular.
[[gnu::always_inline]] inline bool split_mantissa(const float* x, size_t n,
                                                  double* s, double* e) {
  uint32_t special = 0;  // a wider flag than bool lets the loop vectorise
  for (size_t i = 0; i < n; ++i) {
    special |= is_regular(x[i]) ? 0 : 1;
    const uint32_t bits = std::bit_cast<uint32_t>(x[i]);
    const int32_t exponent =
        static_cast<int32_t>(bits - kSqrtHalfBits) >> kMantissaBits;
    const float m = std::bit_cast<float>(
        bits - (static_cast<uint32_t>(exponent) << kMantissaBits));
    const double f = static_cast<double>(m) - 1.0;  // exact
    // f / (f + 2) through a float reciprocal and one Newton step (relative
    // error below 2e-14): a double division would take longer than the rest.
    const double d = f + 2.0;
    const double r0 = 1.0f / static_cast<float>(d);
    s[i] = f * (r0 * (2.0 - d * r0));
    e[i] = static_cast<double>(exponent);
  }
  return special != 0;
}

// t[i] = power log2(x[i]) from split_mantissa's s and e, clamped to
// +-kExponentLimit; t may be s.
[[gnu::always_inline]] inline void scaled_log2(const double* s,
                                               const double* e, size_t n,
                                               double power, double* t) {
  for (size_t i = 0; i < n; ++i) {
    // Estrin's scheme: short dependency chains.
    const double z = s[i] * s[i];
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double series = (1.0 + z * (1.0 / 3)) +
                          z2 * (1.0 / 5 + z * (1.0 / 7)) +
                          z4 * (1.0 / 9 + z * (1.0 / 11));
    t[i] = within_exponent_limit(power *
                                 (e[i] + kTwoOverLn2 * s[i] * series));
  }
}

// out[i] = 2^t[i] rounded to float, for |t[i]| <= kExponentLimit.
[[gnu::always_inline]] inline void exp2_to_float(const double* t, size_t n,
                                                 float* out) {
  for (size_t i = 0; i < n; ++i) {
    const double shifted = t[i] + kRoundingShifter;
    const double k = shifted - kRoundingShifter;
    const double u = (t[i] - k) * kLn2;  // t - k is exact
    const double u2 = u * u;
    const double u4 = u2 * u2;
    const double u8 = u4 * u4;
    const double p = ((1.0 + u) + u2 * (1.0 / 2 + u * (1.0 / 6))) +
                     u4 * ((1.0 / 24 + u * (1.0 / 120)) +
                           u2 * (1.0 / 720 + u * (1.0 / 5040))) +
                     u8 * (1.0 / 40320);
    // The low bits of the pattern hold k; only its low 12 bits survive the
    // shift, and k + 1023 is within them.
    const uint64_t scale_bits =
        (std::bit_cast<uint64_t>(shifted) + kDoubleExponentBias)
        << kDoubleMantissaBits;
    out[i] = static_cast<float>(p * std::bit_cast<double>(scale_bits));
  }
}

// out[i] = x[i]^power for the regular x[i] (n <= kBlock); the others get
// unspecified values. Returns whether any x[i] is not regular.
KIVOLT_VECTOR_VERSIONS bool
pow_block(const float* x, size_t n, double power, float* out) {
  double s[kBlock];
  double e[kBlock];
  const bool special = split_mantissa(x, n, s, e);
  scaled_log2(s, e, n, power, s);
  exp2_to_float(s, n, out);
  return special;
}

// out[i] = log2(x[i]) for the regular x[i] (n <= kBlock); the others get
// unspecified values. Returns whether any x[i] is not regular.
KIVOLT_VECTOR_VERSIONS bool
log2_block(const float* x, size_t n, float* out) {
  double s[kBlock];
  double e[kBlock];
  const bool special = split_mantissa(x, n, s, e);
  scaled_log2(s, e, n, 1.0, s);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<float>(s[i]);
  return special;
}

// out[i] = sqrt(x[i]), correctly rounded, for the regular x[i]; as
// pow_block otherwise.
KIVOLT_VECTOR_VERSIONS bool
root_block(
    const float* x, size_t n, float* out) {
  uint32_t special = 0;  // a wider flag than bool lets the loop vectorise
  for (size_t i = 0; i < n; ++i) {
    special |= is_regular(x[i]) ? 0 : 1;
    out[i] = std::sqrt(x[i]);
  }
  return special != 0;
}

}  // namespace

void fast_pow(std::span<const float> x, float exponent, std::span<float> out) {
  if (!std::isfinite(exponent)) {
    for (size_t i = 0; i < x.size(); ++i) out[i] = std::pow(x[i], exponent);
    return;
  }
  const bool root = exponent == 0.5f;
  float block[kBlock];
  for (size_t first = 0; first < x.size(); first += kBlock) {
    const size_t n = std::min(kBlock, x.size() - first);
    const float* in = x.data() + first;
    const bool special = root ? root_block(in, n, block)
                              : pow_block(in, n, exponent, block);
    if (special) {
      for (size_t i = 0; i < n; ++i) {
        if (!is_regular(in[i])) block[i] = std::pow(in[i], exponent);
      }
    }
    std::copy_n(block, n, out.data() + first);
  }
}

void fast_log2(std::span<const float> x, std::span<float> out) {
  float block[kBlock];
  for (size_t first = 0; first < x.size(); first += kBlock) {
    const size_t n = std::min(kBlock, x.size() - first);
    const float* in = x.data() + first;
    if (log2_block(in, n, block)) {
      for (size_t i = 0; i < n; ++i) {
        if (!is_regular(in[i])) block[i] = std::log2(in[i]);
      }
    }
    std::copy_n(block, n, out.data() + first);
  }
}

}  // namespace kivolt
