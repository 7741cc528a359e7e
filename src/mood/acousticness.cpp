/*
 * Rates acousticness as a weighted sum of four clamped terms, each of which falls as its feature
 * rises.
 */
#include "mood/acousticness.h"

#include "util/clamp.h"

namespace kivolt {

float acousticness_score(float flatness_mean, float rolloff_mean,
                         float onset_density, float centroid_mean) {
  // The weights sum to 1, so flatness 0, rolloff 1800 Hz, no onsets and centroid 1050 Hz give
  // exactly 1.
  return clamp01(0.3f * (1.0f - clamp01(16.0f * flatness_mean)) +
                 0.3f * (1.0f - clamp01((rolloff_mean - 1800.0f) / 4000.0f)) +
                 0.2f * (1.0f - clamp01(onset_density / 5.2f)) +
                 0.2f * (1.0f - clamp01((centroid_mean - 1050.0f) / 2300.0f)));
}

}  // namespace kivolt
