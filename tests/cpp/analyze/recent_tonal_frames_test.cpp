/*
 * Checks the reuse rule of recent_tonal_frames. Identical samples and rate give back the very same
 * shared frames object. A changed sample, rate or length gives a new object equal to a fresh
 * tonal_frames result.
 */
#include "analyze/recent_tonal_frames.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kivolt {
namespace {

std::vector<float> chord_tones(size_t n, uint32_t sr) {
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / sr;
    // A C–E–G triad at 0.2 per tone, so the sum stays within ±0.6.
    y[i] = static_cast<float>(0.2 * (std::sin(2 * M_PI * 261.63 * t) +
                                     std::sin(2 * M_PI * 329.63 * t) +
                                     std::sin(2 * M_PI * 392.0 * t)));
  }
  return y;
}

void expect_frames_equal(const TonalFrames& a, const TonalFrames& b) {
  ASSERT_EQ(a.semitones.rows, b.semitones.rows);
  ASSERT_EQ(a.semitones.cols, b.semitones.cols);
  // Element-wise comparison of the semitone data, after the shapes are known to match.
  EXPECT_TRUE(std::equal(a.semitones.data.begin(), a.semitones.data.end(),
                         b.semitones.data.begin()));
  EXPECT_EQ(a.onset_envelope, b.onset_envelope);
}

// The same samples give the kept frames; a change of one sample, of the
// rate or of the length gives the frames of the signal as it now is.
TEST(RecentTonalFrames, ReusesFramesOnlyForTheSameSignal) {
  constexpr uint32_t sr = 22050;
  std::vector<float> y = chord_tones(3 * sr, sr);
  auto first = recent_tonal_frames(y, sr);
  ASSERT_TRUE(first.ok());
  auto again = recent_tonal_frames(y, sr);
  ASSERT_TRUE(again.ok());
  // Pointer equality, not value equality: the second call must return the object the first
  // produced.
  EXPECT_EQ(first.value().get(), again.value().get());

  // One changed sample keeps length and rate, so only the contents tell the signals apart; the
  // change stays for all three variants below.
  y[sr] += 0.5f;
  const std::span<const float> whole(y);
  for (auto [signal, rate] :
       {std::pair{whole, sr}, std::pair{whole, sr / 2},
        std::pair{whole.first(y.size() - 1), sr}}) {
    auto changed = recent_tonal_frames(signal, rate);
    ASSERT_TRUE(changed.ok());
    // Each variant, including the two that differ only in rate or length, must yield an object
    // other than the first.
    EXPECT_NE(changed.value().get(), first.value().get());
    auto fresh = tonal_frames(signal, rate);
    ASSERT_TRUE(fresh.ok());
    expect_frames_equal(*changed.value(), fresh.value());
  }
}

}  // namespace
}  // namespace kivolt
