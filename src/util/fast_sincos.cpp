#include "util/fast_sincos.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Angles computed at a time: the branch-free passes run over a block, and
// only a block that holds a large or non-finite angle is passed over again.
constexpr size_t kBlock = 256;

constexpr uint32_t kMagnitudeMask = 0x7fffffff;

// x = q pi/2 + r with q = round(x 2/pi), |r| <= pi/4. Below kNearLimit,
// pi/2 = kPio2High + kPio2Low, where kPio2High has 33 significant bits, so
// q kPio2High is exact for every q below 2^20 (angles below 2^18 give
// q < 2^18) and the reduction loses nothing but the last bits of kPio2Low.
constexpr double kTwoOverPi = 6.36619772367581382433e-01;
constexpr double kPio2High = 1.57079632673412561417e+00;
constexpr double kPio2Low = 6.07710050650619224932e-11;
constexpr float kNearLimit = 0x1p18f;
// Up to kFastSinCosLimit, pi/2 = kPio2Part1 + kPio2Part2 + kPio2Part3 with
// 23, 23 and 53 significant bits: q below 2^29 times either of the first two
// is exact, and so is each subtraction but the last, which leaves r within
// about 2^-68 of its value, far below float32's resolution of the angles'
// distances to the multiples of pi/2.
constexpr double kPio2Part1 = 0x1.921fb4p+0;
constexpr double kPio2Part2 = 0x1.4442dp-24;
constexpr double kPio2Part3 = 0x1.8469898cc517p-48;

// Adding 1.5 * 2^52 rounds a double of magnitude below 2^51 to an integer,
// whose low bits (two's complement, so also for negative q) end the sum's
// pattern.
constexpr double kRoundingShifter = 0x1.8p52;

// Taylor series on |r| <= pi/4: sin up to r^11/11! and cos up to r^12/12!
// leave relative errors below 1e-11.
constexpr double kSin[] = {-1.0 / 6, 1.0 / 120, -1.0 / 5040, 1.0 / 362880,
                           -1.0 / 39916800};
constexpr double kCos[] = {-1.0 / 2,      1.0 / 24,        -1.0 / 720,
                           1.0 / 40320,   -1.0 / 3628800,  1.0 / 479001600};

// Non-zero angles below the limit; zeros go to libm too, which keeps the
// sign of sin(-0).
bool is_regular(float x) {
  return (std::bit_cast<uint32_t>(x) & kMagnitudeMask) - 1 <
         std::bit_cast<uint32_t>(kFastSinCosLimit) - 1;
}

// std::sin(x) and std::cos(x). glibc's sincosf gives both from one
// reduction of the angle, the costly part for a large one, with sinf's and
// cosf's values bit for bit (their one algorithm).
void libm_sincos(float x, float& sin_x, float& cos_x) {
#if defined(__GLIBC__)
  sincosf(x, &sin_x, &cos_x);
#else
  sin_x = std::sin(x);
  cos_x = std::cos(x);
#endif
}

// The angles run in two passes over a block, each a short loop of its own,
// which keeps the dependency chains of one loop body short (see fast_pow).

// r[i] and quadrant[i] (q mod 4) of the regular x[i]. Returns whether any
// x[i] is not regular.
[[gnu::always_inline]] inline bool reduce(const float* x, size_t n, double* r,
                                          uint64_t* quadrant) {
  uint32_t special = 0;  // a wider flag than bool lets the loop vectorise
  for (size_t i = 0; i < n; ++i) {
    special |= is_regular(x[i]) ? 0 : 1;
    const double angle = x[i];
    const double shifted = angle * kTwoOverPi + kRoundingShifter;
    const double q = shifted - kRoundingShifter;
    const double r_near = (angle - q * kPio2High) - q * kPio2Low;
    const double r_far =
        ((angle - q * kPio2Part1) - q * kPio2Part2) - q * kPio2Part3;
    const bool near = (std::bit_cast<uint32_t>(x[i]) & kMagnitudeMask) <
                      std::bit_cast<uint32_t>(kNearLimit);
    r[i] = near ? r_near : r_far;
    quadrant[i] = std::bit_cast<uint64_t>(shifted) & 3;
  }
  return special != 0;
}

// sin and cos of q pi/2 + r from the reduced angles.
[[gnu::always_inline]] inline void evaluate(const double* r,
                                            const uint64_t* quadrant, size_t n,
                                            float* sin_out, float* cos_out) {
  for (size_t i = 0; i < n; ++i) {
    // Estrin's scheme: short dependency chains.
    const double z = r[i] * r[i];
    const double z2 = z * z;
    const double z4 = z2 * z2;
    const double sin_series = (kSin[0] + z * kSin[1]) +
                              z2 * (kSin[2] + z * kSin[3]) + z4 * kSin[4];
    const double cos_series = (kCos[0] + z * kCos[1]) +
                              z2 * (kCos[2] + z * kCos[3]) +
                              z4 * (kCos[4] + z * kCos[5]);
    const double s = r[i] + (r[i] * z) * sin_series;
    const double c = 1.0 + z * cos_series;
    // Quadrants 1 and 3 swap the two; sin is negative in 2 and 3, cos in 1
    // and 2.
    const uint64_t q = quadrant[i];
    const double sin_value = (q & 1) != 0 ? c : s;
    const double cos_value = (q & 1) != 0 ? s : c;
    sin_out[i] = static_cast<float>((q & 2) != 0 ? -sin_value : sin_value);
    cos_out[i] =
        static_cast<float>(((q + 1) & 2) != 0 ? -cos_value : cos_value);
  }
}

// sin_out[i], cos_out[i] for the regular x[i] (n <= kBlock); the others get
// unspecified values. Returns whether any x[i] is not regular.
KIVOLT_VECTOR_VERSIONS bool
sincos_block(const float* x, size_t n, float* sin_out, float* cos_out) {
  double r[kBlock];
  uint64_t quadrant[kBlock];
  const bool special = reduce(x, n, r, quadrant);
  evaluate(r, quadrant, n, sin_out, cos_out);
  return special;
}

}  // namespace

void fast_sincos(std::span<const float> x, std::span<float> sin_out,
                 std::span<float> cos_out) {
  for (size_t first = 0; first < x.size(); first += kBlock) {
    const size_t n = std::min(kBlock, x.size() - first);
    const float* in = x.data() + first;
    float* s = sin_out.data() + first;
    float* c = cos_out.data() + first;
    if (sincos_block(in, n, s, c)) {
      for (size_t i = 0; i < n; ++i) {
        if (!is_regular(in[i])) libm_sincos(in[i], s[i], c[i]);
      }
    }
  }
}

}  // namespace kivolt
