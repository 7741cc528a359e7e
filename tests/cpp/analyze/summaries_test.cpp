/*
 * Checks the scalar summaries: zero-crossing rate with its rejection of non-finite samples,
 * dynamic range from frame rms, leading and trailing silence, and BPM confidence. Each test pins
 * exact values at the boundaries these functions treat specially.
 */
#include "analyze/summaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace kivolt {
namespace {

TEST(Summaries, ZeroCrossingRate) {
  // A single sample has no neighbour pair, so the rate is 0.
  EXPECT_EQ(validated_zero_crossing_rate(std::vector<float>{0.5f}).value(), 0.0f);
  const std::vector<float> y = {1.0f, -1.0f, 0.0f, 1.0f};
  // A crossing is a change of (v > 0) between neighbours. 1→−1 and 0→1 count, but −1→0 does not,
  // since neither value is positive. That gives 2 crossings, divided by the 4 samples rather than
  // by 3 pairs.
  EXPECT_FLOAT_EQ(validated_zero_crossing_rate(y).value(), 2.0f / 4.0f);
  const std::vector<float> bad = {0.0f, std::numeric_limits<float>::infinity()};
  const Result<float> r = validated_zero_crossing_rate(bad);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().message(),
            "Audio validation failed: signal sample at index 1 is not finite");
}

// Long signals are counted block by block: every neighbour pair counts once,
// and the first bad sample is named wherever it lies.
TEST(Summaries, ZeroCrossingRateOfALongSignal) {
  std::mt19937 rng(4);
  std::uniform_real_distribution<float> d(-1.0f, 0.6f);
  // The reference below counts over the whole signal at once; the function under test must reach
  // the same count across its block boundaries.
  std::vector<float> y(200001);
  for (float& v : y) v = d(rng);
  size_t crossings = 0;
  for (size_t i = 1; i < y.size(); ++i) crossings += (y[i - 1] > 0.0f) != (y[i] > 0.0f);
  EXPECT_EQ(validated_zero_crossing_rate(y).value(),
            static_cast<float>(crossings) / static_cast<float>(y.size()));
  // Indices 0 and 65536 come before the −inf written to the end, so they must be the ones named.
  // At 200000, the last index, the −inf replaces the NaN and that index is still reported.
  for (size_t bad : {size_t{0}, size_t{65536}, size_t{200000}}) {
    std::vector<float> z = y;
    z[bad] = std::numeric_limits<float>::quiet_NaN();
    z.back() = -std::numeric_limits<float>::infinity();
    const Result<float> r = validated_zero_crossing_rate(z);
    ASSERT_TRUE(r.is_error());
    EXPECT_EQ(r.error().message(),
              "Audio validation failed: signal sample at index " +
                  std::to_string(bad) + " is not finite");
  }
}

TEST(Summaries, DynamicRangeNeedsElevenLoudFrames) {
  std::vector<float> rms(10, 0.5f);
  // Ten frames are one short of the eleven needed, so the range is 0.
  EXPECT_EQ(dynamic_range_db(rms), 0.0f);
  rms = {0.01f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f,
         0.0f};
  // 11 loud values: 95th -> sorted[10] = 1.0, 5th -> sorted[0] = 0.01.
  EXPECT_FLOAT_EQ(dynamic_range_db(rms), 40.0f);
}

TEST(Summaries, SilenceOffsetsNeedThreeLoudFrames) {
  const std::vector<float> rms = {0, 0, 0.01f, 0, 0.01f, 0.01f, 0.01f, 0, 0.01f};
  // The lone loud frame at index 2 does not end the leading silence. The first run of three loud
  // frames spans indices 4–6, leaving 4 frames before it and 2 after.
  const auto [leading, trailing] = silence_offsets(rms, 512);
  EXPECT_FLOAT_EQ(leading, 4.0f);
  EXPECT_FLOAT_EQ(trailing, 2.0f);
  EXPECT_EQ(silence_offsets({}, 22050), std::make_pair(0.0f, 0.0f));
  const std::vector<float> quiet(5, 0.0f);
  // With no loud run, both offsets are the whole length; an empty curve gives zeros.
  EXPECT_EQ(silence_offsets(quiet, 512), std::make_pair(5.0f, 5.0f));
}

TEST(Summaries, BpmConfidenceRewardsAgreement) {
  // 120 BPM with 60 beats in 30 s agrees perfectly.
  const float agreeing = bpm_confidence(0.0f, 120.0f, 60, 30.0f, 0.0f, 1.0f);
  EXPECT_NEAR(agreeing, 0.35f, 1e-6f);
  // Half the expected beats (30 in 30 s at 120 BPM) scores like full agreement.
  EXPECT_NEAR(bpm_confidence(0.0f, 120.0f, 30, 30.0f, 0.0f, 1.0f), 0.35f, 1e-6f);
  // 45 beats, between the two agreeing counts, scores near zero.
  EXPECT_LT(bpm_confidence(0.0f, 120.0f, 45, 30.0f, 0.0f, 1.0f), 0.01f);
  // With large first and fifth arguments and full clarity, the result is exactly 1.
  EXPECT_EQ(bpm_confidence(1e9f, 120.0f, 60, 30.0f, 100.0f, 1.0f), 1.0f);
}

TEST(Summaries, BpmConfidenceFollowsAnUnclearPulse) {
  // Clarity from 0.3 on counts fully; below, the confidence scales with it.
  EXPECT_EQ(bpm_confidence(1e9f, 120.0f, 60, 30.0f, 100.0f, 0.3f), 1.0f);
  // Clarity 0.15 is half of 0.3, so the confidence of 1 halves to 0.5.
  EXPECT_NEAR(bpm_confidence(1e9f, 120.0f, 60, 30.0f, 100.0f, 0.15f), 0.5f, 1e-6f);
  EXPECT_EQ(bpm_confidence(1e9f, 120.0f, 60, 30.0f, 100.0f, 0.0f), 0.0f);
}

}  // namespace
}  // namespace kivolt
