/*
 * Tests the danceability heuristic and the mood scores. The key, dissonance and extreme-value
 * tests start from the same fixed inputs() and change one field, so a score difference comes from
 * that field alone. Scores are read as 0 happy, 1 aggressive and 3 sad.
 */
#include "mood/mood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "mood/danceability.h"

namespace kivolt {
namespace {

TEST(Danceability, RegularityTempoAndDensity) {
  // Without regular beats: 1 / (1 + exp(-12.3 (0.6 - 0.804))).
  const std::vector<size_t> two = {0, 21};
  EXPECT_NEAR(danceability_heuristic(two, 120.0f, 4.0f), 0.0752f, 5e-4f);
  // An empty beat list scores exactly like two beats, since neither gives regular beats.
  EXPECT_NEAR(danceability_heuristic({}, 120.0f, 4.0f), 0.0752f, 5e-4f);
  std::vector<size_t> regular;
  // Twenty beats 21 apart are regular, and with the same beats a tempo of 60 must score below 120.
  for (size_t i = 0; i < 20; ++i) regular.push_back(21 * i);
  EXPECT_NEAR(danceability_heuristic(regular, 120.0f, 4.0f), 0.918f, 1e-3f);
  EXPECT_LT(danceability_heuristic(regular, 60.0f, 4.0f),
            danceability_heuristic(regular, 120.0f, 4.0f));
}

MoodInputs inputs(const KeyEstimate* key) {
  MoodInputs in;
  in.key = key;
  in.bpm = 128.0f;
  in.rms_mean = 0.2f;
  in.spectral_centroid_mean = 2500.0f;
  in.onset_density = 5.0f;
  in.spectral_bandwidth_mean = 2000.0f;
  in.dynamic_range_db = 8.0f;
  return in;
}

TEST(Mood, KeyWeightsFollowModeAndConfidence) {
  const KeyEstimate major{"C", "major", 0.5f};
  const KeyEstimate minor{"A", "minor", 0.5f};
  const KeyEstimate unsure{"A", "minor", 0.04f};
  const auto with_major = mood_scores(inputs(&major));
  const auto with_minor = mood_scores(inputs(&minor));
  const auto without = mood_scores(inputs(nullptr));
  // A key at confidence 0.04 scores exactly like no key, so a low-confidence key is dropped.
  EXPECT_EQ(mood_scores(inputs(&unsure)), without);
  // happy gains 0.35 from a major key, 0.175 from none.
  EXPECT_NEAR(with_major[0] - without[0], 0.175f, 1e-6f);
  // sad gains 0.35 per unit of minor weight (1 minor, 0.5 none).
  EXPECT_NEAR(with_minor[3] - without[3], 0.175f, 1e-6f);
  for (const auto& scores : {with_major, with_minor, without}) {
    for (float v : scores) {
      EXPECT_GE(v, 0.0f);
      EXPECT_LE(v, 1.0f);
    }
  }
}

TEST(Mood, DissonanceCountsOnlyWhenMeasured) {
  MoodInputs in = inputs(nullptr);
  const float aggressive = mood_scores(in)[1];
  // Unset in inputs(), dissonance adds nothing, and at 0.5 it adds 0.1 to aggressive.
  in.dissonance = 0.5f;
  EXPECT_NEAR(mood_scores(in)[1] - aggressive, 0.1f, 1e-6f);
}

TEST(Mood, ExtremeInputsStayInTheUnitRange) {
  MoodInputs in = inputs(nullptr);
  in.rms_mean = std::numeric_limits<float>::max();
  in.spectral_centroid_mean = -1e30f;
  in.dynamic_range_db = 1e30f;
  in.bpm = 1e30f;
  for (float v : mood_scores(in)) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

}  // namespace
}  // namespace kivolt
