/*
 * Tests the vectorised fast_pow and fast_log2 against the C library. Regular positive bases must
 * come within one ulp of powf and log2f and should seldom differ at all. Special bases and
 * exponents must give libm's exact bits, or NaN where libm gives NaN. fast_pow must also work when
 * its output is its input.
 */
#include "util/fast_pow.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "test_floats.h"

namespace kivolt {
namespace {



// Positive normal floats spread over every binade (a stride through the bit
// patterns) and densely around 1, where the logarithm is smallest.
std::vector<float> regular_bases() {
  std::vector<float> x;
  // For positive floats the bit patterns order like the values, so a fixed stride through them
  // samples each binade about equally.
  for (uint32_t bits = 0x00800000; bits < 0x7f800000; bits += 0x1357) {
    x.push_back(std::bit_cast<float>(bits));
  }
  for (uint32_t bits = 0x3f700000; bits < 0x3f880000; bits += 0x11) {
    x.push_back(std::bit_cast<float>(bits));
  }
  return x;
}

TEST(FastPow, RegularBasesAreWithinOneUlpOfPowf) {
  const std::vector<float> x = regular_bases();
  std::vector<float> out(x.size());
  for (float power : {0.98f, 0.5f, 0.25f, 2.0f, 1.0f, -1.0f, 3.7f, -0.98f,
                      1e-6f, 100.0f, 0.0f}) {
    fast_pow(x, power, out);
    size_t differing = 0;
    for (size_t i = 0; i < x.size(); ++i) {
      const float want = std::pow(x[i], power);
      if (out[i] == want) continue;
      ++differing;
      // Overflow and underflow agree exactly; finite values within an ulp.
      ASSERT_TRUE(std::isfinite(want) && want != 0.0f)
          << x[i] << "^" << power << " = " << out[i] << ", powf " << want;
      ASSERT_LE(ulps_apart(out[i], want), 1)
          << x[i] << "^" << power << " = " << out[i] << ", powf " << want;
    }
    // Rounding differences are rare, not systematic.
    EXPECT_LT(differing, x.size() / 100) << "power " << power;
  }
}

TEST(FastPow, SpecialBasesAndExponentsTakePowfValues) {
  const std::vector<float> specials = {
      0.0f, -0.0f, kInf, -kInf, kNaN, -1.0f, -2.5f, 1e-45f, 1e-40f,
      std::numeric_limits<float>::min(), std::numeric_limits<float>::max()};
  // The exponent list includes infinities and NaN, so the special cases of the exponent are
  // checked as well as those of the base.
  for (float power : {0.98f, 0.5f, 2.0f, -1.0f, 0.0f, kInf, -kInf, kNaN}) {
    // Specials among regular values, in a run longer than one block.
    std::vector<float> x(1000, 1.5f);
    // The specials land at indices 0, 97, ..., 970 among 1.5s, spread through the run rather than
    // gathered in one place.
    for (size_t i = 0; i < specials.size(); ++i) x[i * 97] = specials[i];
    std::vector<float> out(x.size());
    fast_pow(x, power, out);
    for (size_t i = 0; i < x.size(); ++i) {
      const float want = std::pow(x[i], power);
      // A NaN is checked only as NaN, since its payload bits may differ from libm's.
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(out[i])) << x[i] << "^" << power;
      } else {
        EXPECT_EQ(std::bit_cast<uint32_t>(out[i]), std::bit_cast<uint32_t>(want))
            << x[i] << "^" << power << " = " << out[i] << ", powf " << want;
      }
    }
  }
}

TEST(FastPow, ExactPowersAndInPlace) {
  std::vector<float> x = {4.0f, 0.25f, 1024.0f, 1.0f, 9.0f};
  // Here the output aliases the input. Exact squares and square roots must come out exact, such as
  // 1024^0.5 = 32.
  fast_pow(x, 0.5f, x);
  EXPECT_EQ(x, (std::vector<float>{2.0f, 0.5f, 32.0f, 1.0f, 3.0f}));
  std::vector<float> y = {2.0f, 0.5f, 3.0f, 1e10f};
  fast_pow(y, 2.0f, y);
  EXPECT_EQ(y, (std::vector<float>{4.0f, 0.25f, 9.0f, 1e20f}));
}

TEST(FastLog2, CorrectlyRoundedAlmostAlwaysAndSpecialsExact) {
  std::vector<float> x = regular_bases();
  const std::vector<float> specials = {0.0f, -0.0f, kInf, -kInf, kNaN,
                                       -1.0f, 1e-45f, 1e-40f, 1.0f};
  x.insert(x.end(), specials.begin(), specials.end());
  std::vector<float> out(x.size());
  fast_log2(x, out);
  size_t differing = 0;
  for (size_t i = 0; i < x.size(); ++i) {
    const float want = std::log2(x[i]);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(out[i])) << x[i];
      continue;
    }
    ASSERT_LE(ulps_apart(out[i], want), 1)
        << "log2(" << x[i] << ") = " << out[i] << ", log2f " << want;
    // Double-precision log2 rounded once to float serves as the correctly rounded value. Fewer
    // than one input in a thousand may differ from it.
    differing +=
        out[i] != static_cast<float>(std::log2(static_cast<double>(x[i])));
  }
  EXPECT_LT(differing, x.size() / 1000);
}

}  // namespace
}  // namespace kivolt
