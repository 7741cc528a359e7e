/*
 * Drives beat_track_detailed with onset envelopes of evenly spaced impulses at 22050 Hz and hop
 * 512. It checks tempo folding into a BPM range, the ranking of tempo candidates and beat
 * placement, then which weak beats trim_beats removes from the ends.
 */
#include "beat/beat_track.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivolt {
namespace {

// An envelope with a unit impulse every `period` frames.
std::vector<float> impulses(size_t n, size_t period) {
  std::vector<float> e(n, 0.0f);
  // Impulses start at frame 3, so they sit on frames congruent to 3 modulo the period.
  for (size_t i = 3; i < n; i += period) e[i] = 1.0f;
  return e;
}

Result<BeatTrackResult> track(const std::vector<float>& e,
                              std::optional<float> lo = std::nullopt,
                              std::optional<float> hi = std::nullopt,
                              float start_bpm = 120.0f) {
  // 22050/512 ≈ 43.07 frames per second, so a period of p frames is 60·43.07/p BPM.
  return beat_track_detailed(std::nullopt, e, 22050, 512, true, start_bpm,
                             100.0f, lo, hi);
}

TEST(BeatTrack, FoldsIntoTheRangeAndKeepsTheRawTempo) {
  // 14 frames at 43.07 fps: 184.6 BPM; 57 frames: 45.3 BPM. The start
  // tempo steers the prior to the wanted octave.
  const struct {
    size_t period;
    float start_bpm;
    float raw;
    float folded;
  } kCases[] = {{14, 180.0f, 184.6f, 92.3f}, {57, 45.0f, 45.3f, 90.7f}};
  for (const auto& c : kCases) {
    const Result<BeatTrackResult> r =
        track(impulses(1000, c.period), 50.0f, 100.0f, c.start_bpm);
    ASSERT_TRUE(r.ok());
    EXPECT_NEAR(r.value().bpm_raw, c.raw, 0.5f) << c.period;
    EXPECT_NEAR(r.value().bpm, c.folded, 0.5f) << c.period;
  }
}

TEST(BeatTrack, CandidatesAreRankedAndFinite) {
  const Result<BeatTrackResult> r = track(impulses(1000, 21));
  ASSERT_TRUE(r.ok());
  const auto& candidates = r.value().bpm_candidates;
  ASSERT_EQ(candidates.size(), 5u);
  for (size_t i = 1; i < candidates.size(); ++i) {
    EXPECT_GE(candidates[i - 1].second, candidates[i].second);
  }
  // A period of 21 gives 60·22050/512/21 ≈ 123.05 BPM, which must rank first.
  EXPECT_NEAR(candidates[0].first, 60.0f * 22050 / 512 / 21, 1e-3f);
}

TEST(BeatTrack, BeatsFollowTheImpulses) {
  const Result<BeatTrackResult> r = track(impulses(600, 20));
  ASSERT_TRUE(r.ok());
  const std::vector<size_t>& beats = r.value().beats;
  ASSERT_GT(beats.size(), 20u);
  // (b + 17) % 20 == 0 holds exactly for b = 3, 23, 43, …, the impulse frames.
  for (size_t b : beats) EXPECT_EQ((b + 20 - 3) % 20, 0u) << b;
}

TEST(TrimBeats, RemovesOnlyWeakEnds) {
  const std::vector<float> local = {0.0f, 1.0f, 0.001f, 1.0f, 0.0f, 0.5f,
                                    0.002f};
  const struct {
    std::vector<size_t> beats;
    std::vector<size_t> kept;
  } kCases[] = {
      {{0, 1, 2, 3, 6}, {1, 2, 3}},
      {{0, 4}, {0, 4}},  // every beat is weak: all survive
      {{}, {}},
      {{5, 9}, {5}},     // a beat past the score counts as weak
  };
  for (const auto& c : kCases) {
    // In the first case the end beats 0 and 6 score 0 and 0.002 and go. Beat 2, at 0.001, stays
    // because it is not at an end. In the last case, beat 9 lies past the 7-value score.
    EXPECT_EQ(trim_beats(local, c.beats), c.kept);
  }
}

}  // namespace
}  // namespace kivolt
