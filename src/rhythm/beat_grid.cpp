#include "rhythm/beat_grid.h"

#include <algorithm>
#include <cmath>

#include "util/clamp.h"
#include "util/median.h"

namespace kivolt {
namespace {

// The largest envelope value over frames g-2 ... g+2 (within the envelope),
// taken as at least 0.
float local_peak(std::span<const float> envelope, size_t g) {
  const size_t first = g >= 2 ? g - 2 : 0;
  const size_t end = std::min(envelope.size(), g + 3);
  float peak = 0.0f;
  for (size_t i = first; i < end; ++i) peak = std::max(peak, envelope[i]);
  return peak;
}

}  // namespace

std::vector<size_t> detect_downbeats(std::span<const size_t> beats,
                                     std::span<const float> onset_envelope,
                                     size_t beats_per_bar) {
  if (beats.empty()) return {};
  if (beats_per_bar <= 1) return {beats.begin(), beats.end()};
  const size_t phases = std::min(beats.size(), beats_per_bar);
  size_t best_phase = 0;
  float best_score = 0.0f;
  for (size_t p = 0; p < phases; ++p) {
    float sum = 0.0f;
    size_t count = 0;
    for (size_t i = p; i < beats.size(); i += beats_per_bar) {
      sum += local_peak(onset_envelope, beats[i]);
      ++count;
    }
    const float score = sum / static_cast<float>(count);
    if (p == 0 || score > best_score) {
      best_score = score;
      best_phase = p;
    }
  }
  std::vector<size_t> downbeats;
  for (size_t i = best_phase; i < beats.size(); i += beats_per_bar) {
    downbeats.push_back(beats[i]);
  }
  return downbeats;
}

float grid_stability(std::span<const size_t> beats) {
  if (beats.size() < 3) return 0.0f;
  std::vector<float> intervals(beats.size() - 1);
  for (size_t i = 0; i + 1 < beats.size(); ++i) {
    intervals[i] =
        static_cast<float>(beats[i + 1]) - static_cast<float>(beats[i]);
  }
  const float m = median(intervals);
  if (!(m > 0.0f)) return 0.0f;
  for (float& d : intervals) d = std::fabs(d - m);
  return clamp01(1.0f - median(intervals) / m);
}

}  // namespace kivolt
