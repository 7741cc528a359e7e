/*
 * Converts beat frame positions into one tempo value per interval between beats, optionally
 * median-smoothed. It also summarises how much that curve varies as a population coefficient of
 * variation.
 */
#include "rhythm/tempo_curve.h"

#include <cmath>

#include "util/median.h"

namespace kivolt {

std::vector<float> tempo_curve(std::span<const size_t> beats, uint32_t sr,
                               size_t hop_length,
                               std::optional<size_t> smooth) {
  if (beats.size() < 2) return {};
  const size_t intervals = beats.size() - 1;
  std::vector<float> curve(intervals);
  for (size_t i = 0; i < intervals; ++i) {
    // Frames become seconds through hop_length / sr. For example, beats at frames 0 and 43 with
    // hop 512 at 22050 Hz lie 0.998 s apart, which gives about 60.1 BPM.
    const float dt = (static_cast<float>(beats[i + 1]) -
                      static_cast<float>(beats[i])) *
                     static_cast<float>(hop_length) / static_cast<float>(sr);
    curve[i] = dt > 0.0f ? 60.0f / dt : 0.0f;
  }
  if (!smooth || *smooth <= 2 || intervals < *smooth) return curve;
  // An even smooth is widened to the next odd width, so smooth 4 uses windows of 5 with half 2,
  // and subspan(i - half, width) then ends exactly at i + half.
  const size_t width = *smooth | 1;
  const size_t half = *smooth / 2;
  std::vector<float> smoothed = curve;
  for (size_t i = half; i + half < intervals; ++i) {
    smoothed[i] = median(std::span<const float>(curve).subspan(i - half, width));
  }
  return smoothed;
}

float tempo_variability(std::span<const float> curve) {
  if (curve.empty()) return 0.0f;
  const float n = static_cast<float>(curve.size());
  float sum = 0.0f;
  for (float v : curve) sum += v;
  const float mean = sum / n;
  if (!(mean > 0.0f)) return 0.0f;
  float squares = 0.0f;
  for (float v : curve) squares += (v - mean) * (v - mean);
  // For a curve {100, 120} the mean is 110 and the population deviation is 10, which gives about
  // 0.091.
  return std::sqrt(squares / n) / mean;
}

}  // namespace kivolt
