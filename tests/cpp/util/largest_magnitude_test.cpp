/*
 * Tests largest_magnitudes, which writes the largest absolute value of each run of the given
 * length, and largest_magnitude over the whole vector. NaNs are passed over, and a short final run
 * still yields a value.
 */
#include "util/largest_magnitude.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <vector>

namespace kivolt {
namespace {

TEST(LargestMagnitudes, OneValuePerRunTheLastShort) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> x = {0.5f, -2.0f, nan,  1.0f,  -0.25f,
                                nan,  3.0f,  -4.0f, -0.0f, 7.5f};
  std::array<float, 4> out{};
  largest_magnitudes(x, 3, out);
  // Runs {0.5, -2, NaN}, {1, -0.25, NaN}, {3, -4, -0}, {7.5}.
  EXPECT_EQ(out, (std::array<float, 4>{2.0f, 1.0f, 4.0f, 7.5f}));
  EXPECT_EQ(largest_magnitude(x), 7.5f);
}

}  // namespace
}  // namespace kivolt
