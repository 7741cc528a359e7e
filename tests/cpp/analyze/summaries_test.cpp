#include "analyze/summaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace kivolt {
namespace {

TEST(Summaries, ZeroCrossingRate) {
  EXPECT_EQ(validated_zero_crossing_rate(std::vector<float>{0.5f}).value(), 0.0f);
  const std::vector<float> y = {1.0f, -1.0f, 0.0f, 1.0f};
  EXPECT_FLOAT_EQ(validated_zero_crossing_rate(y).value(), 2.0f / 4.0f);
  const std::vector<float> bad = {0.0f, std::numeric_limits<float>::infinity()};
  const Result<float> r = validated_zero_crossing_rate(bad);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().message(),
            "Audio validation failed: signal sample at index 1 is not finite");
}

TEST(Summaries, DynamicRangeNeedsElevenLoudFrames) {
  std::vector<float> rms(10, 0.5f);
  EXPECT_EQ(dynamic_range_db(rms), 0.0f);
  rms = {0.01f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 0.1f, 1.0f,
         0.0f};
  // 11 loud values: 95th -> sorted[10] = 1.0, 5th -> sorted[0] = 0.01.
  EXPECT_FLOAT_EQ(dynamic_range_db(rms), 40.0f);
}

TEST(Summaries, SilenceOffsetsNeedThreeLoudFrames) {
  const std::vector<float> rms = {0, 0, 0.01f, 0, 0.01f, 0.01f, 0.01f, 0, 0.01f};
  const auto [leading, trailing] = silence_offsets(rms, 512);
  EXPECT_FLOAT_EQ(leading, 4.0f);
  EXPECT_FLOAT_EQ(trailing, 2.0f);
  EXPECT_EQ(silence_offsets({}, 22050), std::make_pair(0.0f, 0.0f));
  const std::vector<float> quiet(5, 0.0f);
  EXPECT_EQ(silence_offsets(quiet, 512), std::make_pair(5.0f, 5.0f));
}

TEST(Summaries, BpmConfidenceRewardsAgreement) {
  // 120 BPM with 60 beats in 30 s agrees perfectly.
  const float agreeing = bpm_confidence(0.0f, 120.0f, 60, 30.0f, 0.0f);
  EXPECT_NEAR(agreeing, 0.35f, 1e-6f);
  EXPECT_NEAR(bpm_confidence(0.0f, 120.0f, 30, 30.0f, 0.0f), 0.35f, 1e-6f);
  EXPECT_LT(bpm_confidence(0.0f, 120.0f, 45, 30.0f, 0.0f), 0.01f);
  EXPECT_EQ(bpm_confidence(1e9f, 120.0f, 60, 30.0f, 100.0f), 1.0f);
}

}  // namespace
}  // namespace kivolt
