/*
 * Exercises the interval helpers at the edges of float range: octave reduction of tiny, huge and
 * invalid ratios, integer powers that overflow or underflow, a thousand stacked fifths, and
 * interval_frequencies refusing zero bins per octave.
 */
#include "core/notation/intervals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "test_floats.h"

namespace kivolt {
namespace {

constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

TEST(OctaveReduce, MovesRatiosIntoOneOctave) {
  struct Case {
    float in, out;
  } const kCases[] = {{1.0f, 1.0f},           {2.0f, 1.0f},
                      {3.0f, 1.5f},           {0.75f, 1.5f},
                      {1.99f, 1.99f},         {0x1p-149f, 1.0f},
                      {1.25f * 0x1p-130f, 1.25f}, {1.5f * 0x1p126f, 1.5f}};
  // Each ratio is scaled by powers of two into [1, 2): 3 halves once to 1.5, 0.75 doubles once to
  // 1.5, and the subnormal 1.25 · 2^-130 keeps its mantissa 1.25.
  for (const Case& c : kCases) EXPECT_EQ(octave_reduce(c.in), c.out) << c.in;
}

TEST(OctaveReduce, RatiosWithoutAnOctaveGiveNanInsteadOfLoopingForever) {
  for (float ratio : {0.0f, -0.0f, -1.5f, kInf, -kInf, kNan}) {
    EXPECT_TRUE(std::isnan(octave_reduce(ratio))) << ratio;
  }
}

TEST(IntegerPower, NegativeExponentsGiveReciprocals) {
  EXPECT_EQ(integer_power(1.5f, 0), 1.0f);
  EXPECT_EQ(integer_power(3.0f, 6), 729.0f);
  EXPECT_EQ(integer_power(2.0f, -3), 0.125f);
  EXPECT_EQ(integer_power(5.0f, -1), 0.2f);
  EXPECT_EQ(integer_power(1.5f, 300), kInf);
  EXPECT_EQ(integer_power(1.5f, -300), 0.0f);
}

// Powers of 1.5 this high exceed float range, yet every ratio still lands in [1, 2) and the list
// comes out sorted ascending.
TEST(PythagoreanIntervals, FifthsBeyondFloatRangeStayInTheOctave) {
  const std::vector<float> ratios = pythagorean_intervals(1001).value();
  ASSERT_EQ(ratios.size(), 1001u);
  for (size_t i = 0; i < ratios.size(); ++i) {
    EXPECT_TRUE(ratios[i] >= 1.0f && ratios[i] < 2.0f) << i;
    if (i > 0) {
      EXPECT_LE(ratios[i - 1], ratios[i]);
    }
  }
}

TEST(IntervalFrequencies, ZeroBinsPerOctaveIsAnInvalidParameter) {
  const float intervals[] = {1.0f};
  const Result<std::vector<float>> r =
      interval_frequencies(4, 32.7f, intervals, 0);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().param(), "bins_per_octave");
}

}  // namespace
}  // namespace kivolt
