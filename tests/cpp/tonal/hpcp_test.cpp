#include "tonal/hpcp.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace kivolt {
namespace {

std::array<float, kPitchClasses> profile_of(float freq, float mag,
                                            size_t harmonics) {
  std::array<float, kPitchClasses> profile{};
  const SpectralPeak peak{freq, mag};
  add_harmonic_pitch_classes({&peak, 1}, harmonics, profile);
  return profile;
}

TEST(Hpcp, A440CountsForAAndItsThirdHarmonicForD) {
  const float a = 2.0f;
  const auto p = profile_of(440.0f, a, 4);
  // 440, 220 and 110 Hz are all A; 146.7 Hz lies 0.0196 below D.
  EXPECT_NEAR(p[9], (1.0f + 0.5f + 0.25f) * a * a, 1e-4f);
  EXPECT_NEAR(p[2], (1.0f / 3.0f) * std::cos(3.1415927f * 0.0196f) * a * a,
              1e-3f);
  float others = 0.0f;
  for (size_t c = 0; c < kPitchClasses; ++c) {
    if (c != 9 && c != 2) others += p[c];
  }
  EXPECT_EQ(others, 0.0f);
}

TEST(Hpcp, PitchClassesNearTheOctaveWrapToC) {
  // 257.1 Hz: pc 11.698 rounds to 12, i.e. C, at distance 0.302.
  auto p = profile_of(257.1f, 1.0f, 1);
  EXPECT_NEAR(p[0], 0.582f, 2e-3f);
  // 254 Hz: pc 11.488 stays B, at distance 0.488.
  p = profile_of(254.0f, 1.0f, 1);
  EXPECT_NEAR(p[11], 0.038f, 2e-3f);
  EXPECT_EQ(p[0], 0.0f);
}

TEST(Hpcp, FundamentalsBelowTwentyHertzAreSkipped) {
  // 50 Hz read as harmonics 3 and 4 would be 16.7 and 12.5 Hz.
  const auto four = profile_of(50.0f, 1.0f, 4);
  EXPECT_EQ(four, profile_of(50.0f, 1.0f, 2));
  EXPECT_GT(four[7], 0.0f);  // 50 and 25 Hz both lie near G
}

}  // namespace
}  // namespace kivolt
