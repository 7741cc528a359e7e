#include "structure/structure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "structure/boundaries.h"
#include "util/percentile.h"

namespace kivolt {
namespace {

// Frame curves of `seconds` at fps 43 whose mel dB rows hold `mel(t)` and
// whose rms is `rms(t)`, with a DCT that passes the first 13 rows through.
struct Track {
  static constexpr float kFps = 43.0f;
  size_t n;
  std::vector<float> rms, centroid, bandwidth;
  Matrix<float> mel_db, dct;
  std::vector<uint64_t> onsets;

  template <typename Mel, typename Rms>
  Track(float seconds, Mel mel, Rms level)
      : n(static_cast<size_t>(seconds * kFps)),
        rms(n), centroid(n, 2000.0f), bandwidth(n, 1500.0f),
        mel_db(Matrix<float>::zeros(128, n)), dct(Matrix<float>::zeros(13, 128)) {
    for (size_t t = 0; t < n; ++t) {
      rms[t] = level(t);
      for (size_t r = 0; r < 128; ++r) mel_db.at(r, t) = mel(t, r);
    }
    for (size_t k = 0; k < 13; ++k) dct.at(k, k) = 1.0f;
  }

  StructureResult analyse() const {
    return analyze_structure({rms, centroid, bandwidth, mel_db, dct, onsets,
                              kFps, static_cast<float>(n) / kFps});
  }
};

TEST(Structure, ShortTrackIsOneSegmentOfItsMeanEnergy) {
  const Track track(10.0f, [](size_t t, size_t r) { return float((t / 40 + r) % 7); },
                    [](size_t t) { return t < 200 ? 0.05f : 0.4f; });
  const StructureResult s = track.analyse();
  ASSERT_EQ(s.segments.size(), 1u);
  float mean = 0.0f;
  for (const float e : s.energy_curve) mean += e;
  mean /= static_cast<float>(s.energy_curve.size());
  EXPECT_FLOAT_EQ(s.segments[0].energy, mean);
  EXPECT_EQ(s.segments[0].start_sec, 0.0f);
  EXPECT_FLOAT_EQ(s.segments[0].end_sec, 430.0f / 43.0f);
  // One-second windows every half second until one reaches the end.
  EXPECT_FLOAT_EQ(s.hop_sec, 22.0f / 43.0f);
  EXPECT_EQ(s.energy_curve.size(), 19u);
}

TEST(Structure, SteadyTrackHasNoSectionsAndSpansItsWindows) {
  const Track track(40.0f, [](size_t, size_t r) { return float(r); },
                    [](size_t) { return 0.2f; });
  const StructureResult s = track.analyse();
  ASSERT_EQ(s.segments.size(), 1u);
  // All energies equal: the intro ends at 0, the outro starts one hop after
  // the last window start, capped at the duration.
  EXPECT_EQ(s.intro_end_sec, 0.0f);
  const float last_start =
      static_cast<float>((s.energy_curve.size() - 1) * 22) / 43.0f;
  EXPECT_FLOAT_EQ(s.outro_start_sec,
                  std::min(last_start + s.hop_sec, 1720.0f / 43.0f));
}

TEST(Structure, SectionsFollowTheChangesOfCharacter) {
  // Three sections of 30 s with different spectra and loudness.
  const Track track(
      90.0f,
      [](size_t t, size_t r) {
        const size_t section = t / (30 * 43);
        return section == 1 ? float(r % 3) * 10.0f : float((r + section) % 5);
      },
      [](size_t t) { return t / (30 * 43) == 1 ? 0.5f : 0.02f; });
  const StructureResult s = track.analyse();
  ASSERT_EQ(s.segments.size(), 3u);
  EXPECT_NEAR(s.segments[1].start_sec, 30.0f, 1.0f);
  EXPECT_NEAR(s.segments[2].start_sec, 60.0f, 1.0f);
  EXPECT_GT(s.segments[1].energy, s.segments[0].energy);
  EXPECT_FLOAT_EQ(s.intro_end_sec, s.segments[1].start_sec);
  EXPECT_FLOAT_EQ(s.outro_start_sec, s.segments[2].start_sec);
}

TEST(Structure, EnergyLevelSpansAQuarterToSixTenths) {
  const Track quiet(20.0f, [](size_t, size_t) { return 0.0f; },
                    [](size_t) { return 0.0f; });
  EXPECT_EQ(quiet.analyse().energy_level, 1);
  Track loud(20.0f, [](size_t, size_t) { return 0.0f; },
             [](size_t) { return 1.0f; });
  loud.centroid.assign(loud.n, 6000.0f);
  loud.bandwidth.assign(loud.n, 5000.0f);
  for (size_t t = 0; t < loud.n; t += 2) loud.onsets.push_back(t);
  EXPECT_EQ(loud.analyse().energy_level, 10);
}

TEST(Boundaries, AtMostElevenMoreThanFifteenWindowsApart) {
  // A new random-looking vector every 10 windows: candidates everywhere.
  std::vector<WindowFeatures> features(400);
  for (size_t k = 0; k < features.size(); ++k) {
    for (size_t d = 0; d < kStructureFeatures; ++d) {
      features[k][d] = std::sin(static_cast<float>((k / 10) * 13 + d) * 1.7f);
    }
  }
  const std::vector<size_t> b = pick_boundaries(features);
  ASSERT_FALSE(b.empty());
  EXPECT_LE(b.size(), 11u);
  for (size_t i = 1; i < b.size(); ++i) EXPECT_GT(b[i] - b[i - 1], 15u);
  // Fewer than 32 windows hold no boundaries.
  EXPECT_TRUE(pick_boundaries(std::span(features).first(31)).empty());
}

TEST(Percentile, NearestRankOfASortedCopy) {
  const std::vector<float> v = {5, 1, 4, 2, 3};
  EXPECT_EQ(percentile(v, 0.0f), 1.0f);
  EXPECT_EQ(percentile(v, 10.0f), 1.0f);   // rank round(0.4) = 0
  EXPECT_EQ(percentile(v, 90.0f), 5.0f);   // rank round(3.6) = 4
  EXPECT_EQ(percentile(v, 50.0f), 3.0f);
}

}  // namespace
}  // namespace kivolt
