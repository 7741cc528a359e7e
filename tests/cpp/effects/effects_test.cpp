/*
 * Tests the silence-based effects: split, trim, split_with_constraints and melody_separate, all
 * fed by burst, a 300 Hz sine at a 22050 Hz rate padded with zeros. Split and trim are checked
 * against each other on one burst, then on all-zero input and a zero hop.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "effects/melody_separate.h"
#include "effects/split.h"
#include "effects/trim.h"
#include "util/constants.h"

namespace kivolt::effects {
namespace {

// `silence` zeros, `sound` samples of a 300 Hz sine, `silence` zeros.
std::vector<float> burst(size_t silence, size_t sound) {
  std::vector<float> y(2 * silence + sound, 0.0f);
  for (size_t i = 0; i < sound; ++i) {
    y[silence + i] = 0.5f * std::sin(kTwoPi * 300.0f * static_cast<float>(i) / 22050.0f);
  }
  return y;
}

TEST(Split, OneBurstAndItsTrim) {
  // Sound runs over samples [22050, 33075). Found edges fall on hop boundaries, and their distance
  // from the true edges is bounded by one hop plus half a frame, 512+1024.
  const std::vector<float> y = burst(22050, 11025);
  Result<std::vector<Interval>> intervals = split(y, 2048, 512, 60.0f);
  ASSERT_TRUE(intervals.ok());
  ASSERT_EQ(intervals.value().size(), 1u);
  const Interval found = intervals.value()[0];
  EXPECT_EQ(found.start % 512, 0u);
  EXPECT_LE(22050 - static_cast<long>(found.start), 512 + 1024);
  EXPECT_LE(static_cast<long>(found.end) - 33075, 512 + 1024);
  Result<Interval> kept = trim(y, 2048, 512, 60.0f);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept.value(), found);
}

TEST(Split, SilenceAndErrors) {
  const std::vector<float> silence(5000, 0.0f);
  EXPECT_TRUE(split(silence, 2048, 512, 60.0f).value().empty());
  // All-zero input gives no intervals from split and an empty {0,0} from trim rather than an
  // error.
  EXPECT_EQ(trim(silence, 2048, 512, 60.0f).value(), (Interval{0, 0}));
  EXPECT_EQ(split(silence, 2048, 0, 60.0f).error().param(), "hop_length");
}

TEST(SplitWithConstraints, MergesBeforeFiltering) {
  // The two 0.2 s bursts are 4410+11025 samples, about 0.7 s, apart.
  std::vector<float> y = burst(4410, 4410);  // 0.2 s pause, 0.2 s sound
  const std::vector<float> second = burst(11025, 4410);
  y.insert(y.end(), second.begin(), second.end());
  const std::vector<Interval> plain = split(y, 2048, 512, 60.0f).value();
  ASSERT_EQ(plain.size(), 2u);
  const std::vector<Interval> merged =
      split_with_constraints(y, 22050, 60.0f, 2048, 512, 2.0, 0.5).value();
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0], (Interval{plain[0].start, plain[1].end}));
  EXPECT_TRUE(split_with_constraints(y, 22050, 60.0f, 2048, 512, std::nullopt, 0.5)
                  .value()
                  .empty());
  // A negative value and NaN both act as no constraint, giving the plain split.
  EXPECT_EQ(split_with_constraints(y, 22050, 60.0f, 2048, 512, -1.0, std::nanf(""))
                .value(),
            plain);
}

TEST(MelodySeparate, OutputsKeepTheInputLength) {
  // 5000 is no multiple of the hop: the inverse transform stops short.
  const std::vector<float> y = burst(0, 5000);
  Result<MelodySplit> parts = melody_separate(y, 22050, 65.0f, 2100.0f, 10, 2048, 512);
  ASSERT_TRUE(parts.ok());
  EXPECT_EQ(parts.value().melody.size(), y.size());
  EXPECT_EQ(parts.value().accompaniment.size(), y.size());
}

}  // namespace
}  // namespace kivolt::effects
