/*
 * Tests fast_sincos against libm sine and cosine. Below kFastSinCosLimit, both outputs must come
 * within one ulp, with dense sampling near zero crossings and either side of 2^18. Angles at or
 * beyond the limit must match libm bit for bit. Infinities and NaN must give NaN in both outputs.
 */
#include "util/fast_sincos.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "test_floats.h"

namespace kivolt {
namespace {



// Shared check for the two range tests: it runs the batch once and stops at the first sine or
// cosine more than one ulp from libm.
void expect_within_one_ulp(const std::vector<float>& x) {
  std::vector<float> s(x.size());
  std::vector<float> c(x.size());
  fast_sincos(x, s, c);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_LE(ulps_apart(s[i], std::sin(x[i])), 1) << "sin " << x[i];
    ASSERT_LE(ulps_apart(c[i], std::cos(x[i])), 1) << "cos " << x[i];
  }
}

TEST(FastSinCos, PhasesAreWithinOneUlpOfLibm) {
  // Every float of a stride through [0, 2 pi] and a band around each
  // multiple of pi/2, where one of the two crosses zero.
  std::vector<float> x;
  for (float v = 0.0f; v <= 6.2831855f; v = std::nextafter(v, 7.0f) + 1e-5f) {
    x.push_back(v);
  }
  for (int k = -4; k <= 4; ++k) {
    // k * pi/2 rounded to float. The walk steps back 200 floats, then covers the 400 consecutive
    // floats upward, where sine or cosine crosses zero.
    float v = static_cast<float>(k * 1.5707963267948966);
    for (int step = 0; step < 200; ++step) v = std::nextafter(v, -kInf);
    for (int step = 0; step < 400; ++step, v = std::nextafter(v, kInf)) {
      x.push_back(v);
    }
  }
  expect_within_one_ulp(x);
}

TEST(FastSinCos, LargeAnglesAreWithinOneUlpOfLibm) {
  std::vector<float> x;
  // Growing by 0.01% per step samples the range from 1 to the limit geometrically, in both signs.
  for (float v = 1.0f; v < kFastSinCosLimit; v *= 1.0001f) {
    x.push_back(v);
    x.push_back(-v);
  }
  // Either side of the change of reduction.
  for (float v = 0x1p18f * 0.999f; v < 0x1p18f * 1.001f;
       v = std::nextafter(v, kInf)) {
    x.push_back(v);
  }
  expect_within_one_ulp(x);
}

TEST(FastSinCos, AnglesBeyondTheLimitAreLibmValuesBitForBit) {
  std::vector<float> x;
  for (float v = kFastSinCosLimit; v < 3e38f; v *= 1.0007f) {
    x.push_back(v);
    x.push_back(-std::nextafter(v, 0.0f));
  }
  std::vector<float> s(x.size());
  std::vector<float> c(x.size());
  fast_sincos(x, s, c);
  for (size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(std::bit_cast<uint32_t>(s[i]),
              std::bit_cast<uint32_t>(std::sin(x[i])))
        << "sin " << x[i];
    ASSERT_EQ(std::bit_cast<uint32_t>(c[i]),
              std::bit_cast<uint32_t>(std::cos(x[i])))
        << "cos " << x[i];
  }
}

TEST(FastSinCos, SpecialAnglesTakeLibmValues) {
  // The limit itself and 3e38 must match libm bit for bit, as in the test above.
  const std::vector<float> x = {0.0f, -0.0f, kInf, -kInf, kNaN, 1e-40f,
                                -1e-30f, kFastSinCosLimit, 3e38f};
  std::vector<float> s(x.size());
  std::vector<float> c(x.size());
  fast_sincos(x, s, c);
  for (size_t i = 0; i < x.size(); ++i) {
    // Infinite and NaN angles only need NaN in both outputs, not libm's exact NaN bits.
    if (std::isnan(x[i]) || std::isinf(x[i])) {
      EXPECT_TRUE(std::isnan(s[i]) && std::isnan(c[i])) << x[i];
      continue;
    }
    EXPECT_EQ(std::bit_cast<uint32_t>(s[i]), std::bit_cast<uint32_t>(std::sin(x[i])))
        << "sin " << x[i];
    EXPECT_EQ(std::bit_cast<uint32_t>(c[i]), std::bit_cast<uint32_t>(std::cos(x[i])))
        << "cos " << x[i];
  }
}

}  // namespace
}  // namespace kivolt
