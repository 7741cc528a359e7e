/*
 * Checks that augment_analysis fills in requested features on a cached analysis. It calls the
 * injected Reanalysis callback only for features that need the audio decoded again, and it calls
 * it once for all of them. Features that can be built from the cached analysis must not call it.
 * The callbacks here run analyze_signal on an in-memory signal, so a test can count calls and
 * inspect the config each call receives.
 */
#include "analyze/augment_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "analyze/pipeline.h"

namespace kivolt {
namespace {

// A chord over clicks: beats, onsets and a key to work with.
std::vector<float> music(float seconds) {
  // The signal is at 22050 Hz: two sines at 220 and 329.6 Hz with amplitude 0.1 each, plus a
  // 200-sample burst every 11025 samples (half a second) to give beats and onsets.
  const size_t n = static_cast<size_t>(22050 * seconds);
  std::vector<float> y(n);
  for (size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / 22050.0f;
    y[i] = 0.1f * (std::sin(2 * 3.14159265f * 220.0f * t) +
                   std::sin(2 * 3.14159265f * 329.6f * t));
    if (i % 11025 < 200) y[i] += 0.5f * std::sin(static_cast<float>(i));
  }
  return y;
}

// A compact analysis lacks every requested feature. The callback asserts that one call gets the
// path, the rate, and exactly the canonical lower-case names that need decoding. instrumentalness
// is added next to vocalness, and onset_density is not in that set.
TEST(AugmentAnalysis, EverythingBlockedIsReanalysedOnce) {
  const std::vector<float> y = music(6.0f);
  AnalysisConfig compact;
  const TrackAnalysis cached = analyze_signal(y, 22050, compact).value();
  int decodes = 0;
  const Reanalysis counting = [&](const std::string& path, uint32_t sr,
                                  const AnalysisConfig& config) {
    ++decodes;
    EXPECT_EQ(path, "song.wav");
    EXPECT_EQ(sr, 22050u);
    // Exactly the blocked features, vocalness bringing its twin.
    EXPECT_EQ(*config.features,
              (std::set<std::string>{"bpm", "energy", "instrumentalness",
                                     "loudness", "vocalness", "zcr"}));
    return analyze_signal(y, sr, config);
  };
  // Mixed case is allowed: "BPM" is matched and appears as "bpm" in the results.
  const std::vector<std::string> wanted = {"loudness", "zcr", "BPM", "energy",
                                           "vocalness", "onset_density"};
  const TrackAnalysis augmented =
      augment_analysis(cached, wanted, std::string("song.wav"), compact,
                       counting)
          .value();
  EXPECT_EQ(decodes, 1);
  EXPECT_TRUE(augmented.true_peak_db && augmented.energy &&
              augmented.vocalness && augmented.instrumentalness);
  // Nothing outside the groups changes.
  EXPECT_EQ(augmented.duration_sec, cached.duration_sec);
  EXPECT_EQ(augmented.loudness_lufs, cached.loudness_lufs);
  // The requested names come back lower-case and sorted, including onset_density, which was served
  // without the callback.
  EXPECT_EQ(*augmented.provenance.requested_features,
            (std::vector<std::string>{"bpm", "energy", "loudness",
                                      "onset_density", "vocalness", "zcr"}));
}

// A playlist analysis already holds what mood, key_candidates and embedding need. The callback
// fails the test if it is called, and there is no path to decode from.
TEST(AugmentAnalysis, DecodeFreeFeaturesNeverReanalyse) {
  const std::vector<float> y = music(6.0f);
  AnalysisConfig playlist;
  playlist.mode = AnalysisMode::kPlaylist;
  const TrackAnalysis cached = analyze_signal(y, 22050, playlist).value();
  const Reanalysis refuse = [](const std::string&, uint32_t,
                               const AnalysisConfig&) -> Result<TrackAnalysis> {
    ADD_FAILURE() << "re-analysed";
    return KivoltError::decode("unexpected");
  };
  const auto augmented = augment_analysis(
      cached, {"mood", "key_candidates", "embedding"}, std::nullopt, playlist,
      refuse);
  ASSERT_TRUE(augmented.ok());
  EXPECT_TRUE(augmented.value().mood_happy && augmented.value().embedding);
}

}  // namespace
}  // namespace kivolt
