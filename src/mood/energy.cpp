/*
 * Scores energy as a logistic of a weighted sum of clamped loudness, brightness, onset-rate and
 * bandwidth terms, shifted down by 0.45.
 */
#include "mood/energy.h"

#include <algorithm>
#include <cmath>

#include "util/clamp.h"

namespace kivolt {

float energy_score(float rms_mean, float centroid_mean, float onset_density,
                   float bandwidth_mean) {
  const float x = 0.35f * clamp01(2.0f * rms_mean) +
                  0.25f * clamp01((centroid_mean - 500.0f) / 4500.0f) +
                  0.25f * clamp01(onset_density / 10.0f) +
                  0.15f * clamp01((bandwidth_mean - 500.0f) / 3500.0f) - 0.45f;
  // With every term at 1, x = 0.55 and the score is about 0.90. With every term at 0, x = -0.45
  // and the score is about 0.14.
  return 1.0f / (1.0f + std::exp(-4.0f * x));
}

}  // namespace kivolt
