#include "aggression/evidence.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace kivolt {
namespace {

TEST(AggressionEvidence, QuantilesInterpolateAndPutNaNLast) {
  const std::vector<float> v = {4.0f, 1.0f, 3.0f, 2.0f};
  EXPECT_FLOAT_EQ(aggression_quantile(v, 0.5f), 2.5f);
  EXPECT_FLOAT_EQ(aggression_quantile(v, 0.9f), 3.7f);
  EXPECT_FLOAT_EQ(aggression_quantile(v, 2.0f), 4.0f);  // q clamped to 1
  EXPECT_EQ(aggression_quantile({}, 0.5f), 0.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> with_nan = {2.0f, -nan, 1.0f, nan};
  const std::vector<float> sorted = aggression_sorted(with_nan);
  EXPECT_EQ(sorted[0], 1.0f);
  EXPECT_EQ(sorted[1], 2.0f);
  EXPECT_TRUE(std::isnan(sorted[2]) && std::isnan(sorted[3]));
}

TEST(AggressionEvidence, EvenSampleKeepsBothEnds) {
  std::vector<float> v(100);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i);
  const std::vector<float> s = aggression_evenly_sample(v);
  ASSERT_EQ(s.size(), 48u);
  EXPECT_EQ(s.front(), 0.0f);
  EXPECT_EQ(s.back(), 99.0f);
  EXPECT_EQ(s[1], static_cast<float>((23 + 99) / 47));
  EXPECT_EQ(aggression_evenly_sample(std::span(v).first(10)).size(), 10u);
}

TEST(AggressionEvidence, BeatRegularityAndIntervalSpread) {
  const std::vector<uint64_t> steady = {0, 10, 20, 30};
  EXPECT_FLOAT_EQ(aggression_grid_regularity(steady), 1.0f);
  const std::vector<uint64_t> uneven = {0, 10, 30};
  // Gaps 10 and 20: mean 15, deviation 5.
  EXPECT_FLOAT_EQ(aggression_grid_regularity(uneven), 1.0f - 5.0f / 15.0f);
  const std::vector<float> frames = {0.0f, 10.0f, 30.0f};
  EXPECT_FLOAT_EQ(aggression_interval_cv(frames), 5.0f / 15.0f);
  EXPECT_EQ(aggression_grid_regularity(std::span(steady).first(2)), 0.0f);
}

TEST(AggressionEvidence, ThousandFramesMakeWindowsAt0And139) {
  // Frames 0-499 are hot (harsh and attacking), the rest cold. The window at
  // 0 is mostly hot, the window at 139 mostly cold: half the windows are hot.
  // A window at 430 would make it a third.
  const size_t n = 1000;
  std::vector<float> crest(n, 0.0f), ratio(n), flatness(n), concentration(n),
      onsets(n);
  for (size_t i = 0; i < n; ++i) {
    const bool hot = i < 500;
    ratio[i] = hot ? 0.35f : 0.0f;
    flatness[i] = hot ? 1.0f : 0.0f;
    concentration[i] = hot ? 0.0f : 1.0f;
    onsets[i] = hot ? 2.0f : 0.0f;
  }
  const std::array<float, 4> w = aggression_window_summaries(
      crest, ratio, flatness, concentration, onsets, 22050);
  EXPECT_FLOAT_EQ(w[2], 0.5f);
  // Harshness: 1 in the hot window, 0 in the cold one; their mean.
  EXPECT_FLOAT_EQ(w[1], 0.5f);
  const std::array<float, 4> none =
      aggression_window_summaries({}, ratio, flatness, concentration, onsets, 22050);
  EXPECT_EQ(none, (std::array<float, 4>{0, 0, 0, 0}));
}

}  // namespace
}  // namespace kivolt
