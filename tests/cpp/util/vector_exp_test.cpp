#include "util/vector_exp.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "test_floats.h"

namespace kivolt {
namespace {



// Every argument from below the subnormal range to above the overflow
// threshold, by a stride through the bit patterns of both signs.
TEST(VectorExp, WithinTwoUlpsOfExpf) {
  size_t values = 0, differing = 0;
  for (uint32_t bits = 0; bits < 0x42d00000; bits += 0x97) {  // |x| < 104
    for (const float x : {std::bit_cast<float>(bits), -std::bit_cast<float>(bits)}) {
      const float want = std::exp(x), got = vector_exp(x);
      ++values;
      if (got == want) continue;
      ++differing;
      ASSERT_LE(ulps_apart(got, want), 2)
          << "exp(" << x << ") = " << got << ", expf " << want;
    }
  }
  EXPECT_LT(differing, values / 10);
}

TEST(VectorExp, EdgesOfTheRange) {
  for (const float x : {-kInf, -1e30f, -200.0f, -104.5f, 89.0f, 200.0f, 1e30f,
                        kInf, 0.0f, -0.0f}) {
    EXPECT_EQ(vector_exp(x), std::exp(x)) << x;
  }
  EXPECT_TRUE(std::isnan(vector_exp(std::numeric_limits<float>::quiet_NaN())));
}

}  // namespace
}  // namespace kivolt
