/*
 * Derives four mood scores as clamped weighted sums of shared intermediates: danceability,
 * key-mode weights, roughness, onset density, brightness, tempo, low dynamics and an energy-based
 * arousal. Each intermediate is brought into [0, 1] before weighting, so every score stays in [0,
 * 1].
 */
#include "mood/mood.h"

#include "mood/danceability.h"
#include "mood/energy.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

struct KeyWeights {
  float minor, major;
};

KeyWeights key_weights(const KeyEstimate* key) {
  // A missing key, or one below kTrustedKeyConfidence, splits the difference: half the minor
  // weight and half the major weight. A NaN confidence fails the comparison and lands here too.
  if (key == nullptr || !(key->confidence >= kTrustedKeyConfidence)) {
    return {0.5f, 0.175f};
  }
  // Any mode other than "major" is weighted as minor.
  if (key->mode == "major") return {0.0f, 0.35f};
  return {1.0f, 0.0f};
}

}  // namespace

std::array<float, 4> mood_scores(const MoodInputs& in) {
  const float dance =
      danceability_heuristic(in.beats, in.bpm, in.onset_density);
  const KeyWeights key = key_weights(in.key);
  // Unmeasured dissonance contributes nothing rather than a guessed value.
  const float roughness = in.dissonance ? 0.2f * clamp01(*in.dissonance) : 0.0f;
  const float density = clamp01(0.125f * in.onset_density);
  const float brightness = clamp01((in.spectral_centroid_mean - 1000.0f) / 3000.0f);
  const float tempo = clamp01((in.bpm - 60.0f) / 120.0f);
  // A range of 20 dB or more gives 0, and 0 dB gives 1.
  const float low_dynamics = clamp01(1.0f - in.dynamic_range_db / 20.0f);
  // Arousal is the perceived energy of the same summaries.
  const float arousal =
      energy_score(in.rms_mean, in.spectral_centroid_mean, in.onset_density,
                   in.spectral_bandwidth_mean);
  // The order is happy, aggressive, relaxed, sad. Relaxed and sad rise as arousal and tempo fall.
  return {
      clamp01(0.2f * dance + 0.2f * brightness + 0.25f * tempo + key.major),
      clamp01(0.15f * key.minor + roughness + 0.3f * density + 0.35f * arousal),
      clamp01(0.2f * low_dynamics + 0.25f * (1.0f - density) +
              0.25f * (1.0f - tempo) + 0.3f * (1.0f - arousal)),
      clamp01(0.2f * (1.0f - arousal) + 0.2f * (1.0f - brightness) +
              0.35f * key.minor + 0.25f * (1.0f - tempo)),
  };
}

}  // namespace kivolt
