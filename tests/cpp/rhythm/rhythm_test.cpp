#include <gtest/gtest.h>

#include <vector>

#include "rhythm/beat_grid.h"
#include "rhythm/metrogram.h"
#include "rhythm/tempo_curve.h"
#include "rhythm/time_signature.h"

namespace kivolt {
namespace {

std::vector<size_t> every(size_t step, size_t count) {
  std::vector<size_t> beats;
  for (size_t i = 0; i < count; ++i) beats.push_back(step * i);
  return beats;
}

TEST(TempoCurve, RegularBeatsGiveOneTempo) {
  const std::vector<float> curve = tempo_curve(every(21, 10), 22050, 512, 5);
  ASSERT_EQ(curve.size(), 9u);
  for (float v : curve) EXPECT_NEAR(v, 60.0f / (21.0f * 512.0f / 22050.0f), 1e-3f);
  EXPECT_EQ(tempo_variability(curve), 0.0f);
  EXPECT_TRUE(tempo_curve(every(21, 1), 22050, 512, 5).empty());
  EXPECT_EQ(tempo_variability({}), 0.0f);
}

TEST(TempoCurve, MedianSmoothingKeepsTheEnds) {
  // Intervals 10, 10, 40, 10, 10, 10: one outlier.
  const std::vector<size_t> beats = {0, 10, 20, 60, 70, 80, 90};
  const auto raw = tempo_curve(beats, 600, 1, std::nullopt);
  ASSERT_EQ(raw.size(), 6u);
  EXPECT_FLOAT_EQ(raw[2], 900.0f);
  for (size_t smooth : {4, 5}) {  // 4 widens to a window of 5
    const auto smoothed = tempo_curve(beats, 600, 1, smooth);
    EXPECT_FLOAT_EQ(smoothed[2], 3600.0f) << smooth;
    EXPECT_EQ(smoothed[0], raw[0]);
    EXPECT_EQ(smoothed[5], raw[5]);
  }
  EXPECT_EQ(tempo_curve(beats, 600, 1, 2), raw);
  EXPECT_EQ(tempo_curve(beats, 600, 1, 7), raw);  // fewer intervals than 7
  // A repeated frame is an interval of 0.
  const std::vector<size_t> repeated = {5, 5, 10};
  EXPECT_EQ(tempo_curve(repeated, 600, 1, std::nullopt)[0], 0.0f);
}

TEST(BeatGrid, StabilityUsesMedianDeviation) {
  EXPECT_EQ(grid_stability(every(20, 10)), 1.0f);
  const std::vector<size_t> uneven = {0, 20, 42, 62, 84};
  EXPECT_NEAR(grid_stability(uneven), 1.0f - 1.0f / 21.0f, 1e-6f);
  EXPECT_EQ(grid_stability(every(20, 2)), 0.0f);
}

TEST(BeatGrid, DownbeatsFollowTheStrongestPhase) {
  const std::vector<size_t> beats = every(10, 12);
  std::vector<float> envelope(130, 0.1f);
  for (size_t i = 1; i < beats.size(); i += 4) envelope[beats[i]] = 1.0f;
  EXPECT_EQ(detect_downbeats(beats, envelope, 4),
            (std::vector<size_t>{10, 50, 90}));
  EXPECT_EQ(detect_downbeats(beats, envelope, 1), beats);
  EXPECT_TRUE(detect_downbeats({}, envelope, 4).empty());
  // Fewer beats than a bar: only as many phases as beats.
  const std::vector<size_t> two = {0, 10};
  EXPECT_EQ(detect_downbeats(two, envelope, 4), (std::vector<size_t>{10}));
  // No envelope: every phase scores 0 and the first wins.
  EXPECT_EQ(detect_downbeats(beats, {}, 3), (std::vector<size_t>{0, 30, 60, 90}));
}

TEST(TimeSignature, BestRowAndMargin) {
  Matrix<float> m = Matrix<float>::zeros(6, 2);
  for (size_t c = 0; c < 2; ++c) {
    m.at(0, c) = 1.0f;
    m.at(2, c) = 0.75f;
  }
  const TimeSignature two = detect_time_signature(m.view());
  EXPECT_EQ(two.label, "2/4");
  EXPECT_FLOAT_EQ(two.confidence, 0.25f);
  EXPECT_EQ(detect_time_signature(Matrix<float>::zeros(6, 0).view()).label,
            "4/4");
}

TEST(Metrogram, ErrorsNameTheirCause) {
  const std::vector<float> envelope(100, 1.0f);
  const auto short_envelope = metrogram(std::nullopt, envelope, 22050, 512, 384);
  ASSERT_TRUE(short_envelope.is_error());
  EXPECT_NE(short_envelope.error().message().find("384"), std::string::npos);
  EXPECT_NE(short_envelope.error().message().find("100"), std::string::npos);
  EXPECT_TRUE(metrogram(std::nullopt, envelope, 22050, 512, 0).is_error());
  EXPECT_TRUE(metrogram(std::nullopt, std::nullopt, 22050, 512, 8).is_error());
  const auto ok = metrogram(std::nullopt, envelope, 22050, 512, 16);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(ok.value().rows, 6u);
  EXPECT_EQ(ok.value().cols, 85u);
}

}  // namespace
}  // namespace kivolt
