#include "util/log_sum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace kivolt {
namespace {

double reference(const std::vector<float>& x, float floor) {
  double sum = 0.0;
  for (const float v : x) sum += std::log(static_cast<double>(std::max(v, floor)));
  return sum;
}

// Lengths around the lane count and beyond one run of products, values over
// many binades with some below the floor.
TEST(FlooredLogSum, MatchesTheSumOfLogarithmsInDouble) {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> exponent(-40.0f, 30.0f);
  for (const size_t n : {0u, 1u, 7u, 8u, 9u, 1025u, 2048u, 5000u}) {
    std::vector<float> x(n);
    for (float& v : x) v = std::pow(10.0f, exponent(random) / 4.0f);
    if (n > 3) x[3] = 0.0f;
    const double want = reference(x, 1e-10f);
    EXPECT_NEAR(floored_log_sum(x.data(), n, 1e-10f), want,
                1e-12 * std::max(1.0, std::fabs(want)))
        << n;
  }
}

TEST(FlooredLogSum, NonFiniteValues) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  for (const size_t at : {0u, 5u, 12u}) {  // in a lane block and in the tail
    std::vector<float> x(13, 0.5f);
    x[at] = kInf;
    EXPECT_EQ(floored_log_sum(x.data(), x.size(), 1e-10f), kInf) << at;
    x[at] = kNaN;
    EXPECT_TRUE(std::isnan(floored_log_sum(x.data(), x.size(), 1e-10f))) << at;
    x[at] = -kNaN;
    EXPECT_TRUE(std::isnan(floored_log_sum(x.data(), x.size(), 1e-10f))) << at;
    // Below the floor, however far: the floor's logarithm.
    x[at] = -kInf;
    EXPECT_NEAR(floored_log_sum(x.data(), x.size(), 1e-10f),
                12 * std::log(0.5) + std::log(static_cast<double>(1e-10f)),
                1e-12);
  }
}

}  // namespace
}  // namespace kivolt
