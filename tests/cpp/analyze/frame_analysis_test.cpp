/*
 * Runs analyze_frames on a noisy sine at 22050 Hz and checks two things. First, a signal long
 * enough for the worker pool yields the same frames as a signal one sample shorter run on the
 * calling thread. Second, optional curves are filled only when requested, while rms and the pitch
 * class profile read as the tone predicts.
 */
#include "analyze/frame_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace kivolt {
namespace {

std::vector<float> noise_and_tone(size_t n) {
  std::mt19937 rng(3);
  std::normal_distribution<float> normal(0.0f, 0.05f);
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    // 0.0628 rad/sample at 22050 Hz is about 220 Hz, at amplitude 0.3. The Gaussian noise has
    // standard deviation 0.05 and a fixed seed, so runs repeat.
    y[i] = 0.3f * std::sin(0.0628f * static_cast<float>(i)) + normal(rng);
  }
  return y;
}

void expect_same_frames(const FrameCurves& a, const FrameCurves& b,
                        size_t frames) {
  for (size_t t = 0; t < frames; ++t) {
    for (size_t m = 0; m < kAnalysisMels; ++m) {
      // ASSERT leaves the helper at the first mismatching mel power instead of reporting every bin
      // of a broken frame.
      ASSERT_EQ(a.mel_power.at(m, t), b.mel_power.at(m, t)) << t;
    }
    EXPECT_EQ(a.centroid[t], b.centroid[t]);
    EXPECT_EQ(a.rms[t], b.rms[t]);
    EXPECT_EQ(a.bandwidth[t], b.bandwidth[t]);
    EXPECT_EQ(a.dissonance[t], b.dissonance[t]);
    EXPECT_EQ(a.crest_factor_db[t], b.crest_factor_db[t]);
    for (size_t c = 0; c < kAnalysisChroma; ++c) {
      EXPECT_EQ(a.pitch_class_profile.at(c, t), b.pitch_class_profile.at(c, t));
    }
  }
}

TEST(FrameAnalysis, ParallelFramesMatchTheSequentialOnes) {
  // 15871 samples run on the calling thread, 15872 on the worker pool; the
  // frames that see no end of the signal are the same in both.
  const std::vector<float> y = noise_and_tone(15872);
  const auto cache = analysis_cache(22050);
  const FrameCurves sequential =
      analyze_frames(std::span(y).first(15871), *cache, {true, true, true});
  const FrameCurves parallel = analyze_frames(y, *cache, {true, true, true});
  ASSERT_EQ(sequential.frames, 31u);
  ASSERT_EQ(parallel.frames, 32u);
  // Only the first 29 frames are compared, since the last frames of each run reach the end of its
  // own signal.
  expect_same_frames(sequential, parallel, 29);
}

TEST(FrameAnalysis, OptionalCurvesFollowTheRequest) {
  const std::vector<float> y = noise_and_tone(4000);
  const auto cache = analysis_cache(22050);
  // An empty request asks for no optional curves.
  const FrameCurves plain = analyze_frames(y, *cache, {});
  EXPECT_EQ(plain.frames, 8u);
  EXPECT_TRUE(plain.bandwidth.empty());
  EXPECT_TRUE(plain.crest_factor_db.empty());
  const FrameCurves full = analyze_frames(y, *cache, {true, true, false});
  EXPECT_EQ(full.bandwidth.size(), 8u);
  // Frame 4 lies inside the signal, and a sine of amplitude 0.3 has rms 0.3/√2 ≈ 0.212. The noise
  // raises this to about 0.218, inside the 0.02 tolerance.
  EXPECT_NEAR(full.rms[4], 0.3f / std::sqrt(2.0f), 0.02f);
  // A 220 Hz tone (0.0628 rad/sample at 22050 Hz) is pitch class A.
  float best = -1.0f;
  size_t best_class = 0;
  // Takes the strongest pitch class of frame 4; the first maximum wins on ties.
  for (size_t c = 0; c < kAnalysisChroma; ++c) {
    if (full.pitch_class_profile.at(c, 4) > best) {
      best = full.pitch_class_profile.at(c, 4);
      best_class = c;
    }
  }
  EXPECT_EQ(best_class, 9u);
}

}  // namespace
}  // namespace kivolt
