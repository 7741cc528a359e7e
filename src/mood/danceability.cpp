/*
 * Scores danceability by feeding a logistic curve centred at 0.804 with three terms: beat
 * regularity, a Gaussian preference for tempo and a Gaussian preference for onset density.
 */
#include "mood/danceability.h"

#include <algorithm>
#include <cmath>

#include "rhythm/beat_intervals.h"

namespace kivolt {
namespace {

constexpr float kRegularityWeight = 0.4f;
constexpr float kBestBpm = 120.0f;
constexpr float kBpmSpread = 30.0f;
constexpr float kBestOnsetDensity = 4.0f;
constexpr float kLogisticSlope = 12.3f;
constexpr float kLogisticCentre = 0.804f;

}  // namespace

float danceability_heuristic(std::span<const size_t> beats, float bpm,
                             float onset_density) {
  float regularity = 0.0f;
  // With no variation value, regularity stays 0. Otherwise the variation is clamped to [0, 1], so
  // a perfectly steady beat adds the full 0.4.
  if (const std::optional<float> cv = beat_interval_variation(beats)) {
    regularity = kRegularityWeight * (1.0f - std::min(1.0f, std::max(0.0f, *cv)));
  }
  const float t = (bpm - kBestBpm) / kBpmSpread;
  // One spread away from 120 BPM (90 or 150 BPM) this falls to exp(-0.5), about 0.61.
  const float tempo = std::exp(-0.5f * t * t);
  const float d = (onset_density - kBestOnsetDensity) * 0.5f;
  const float density = std::exp(-0.5f * d * d);
  const float x = 0.25f * density + 0.35f * tempo + regularity - kLogisticCentre;
  // An ideal track (regularity 0.4, tempo 1, density 1) gives x = 0.196, and 12.3 * 0.196 yields a
  // score near 0.92.
  return std::min(1.0f, 1.0f / (1.0f + std::exp(-kLogisticSlope * x)));
}

}  // namespace kivolt
