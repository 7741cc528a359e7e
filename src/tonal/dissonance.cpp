#include "tonal/dissonance.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kivolt {
namespace {

// Plomp-Levelt roughness curve (Sethares' parameterisation).
constexpr float kRoughnessScale = 0.24f;
constexpr float kRoughnessSlope = 0.0207f;
constexpr float kRoughnessOffset = 18.96f;
constexpr float kRoughnessDecayFast = 3.5144f;
constexpr float kRoughnessDecaySlow = 5.7564f;
// exp(-v) rounds to 0 in float32 for every v above this.
constexpr float kExpUnderflow = 104.0f;

struct DecayRates {
  float fast, slow;
};

}  // namespace

float dissonance_from_peaks(std::span<const SpectralPeak> peaks) {
  if (peaks.size() < 2) return 0.0f;
  // Each pair's curve is scaled by its lower peak; the per-peak factors are
  // the ones every pair would compute for it.
  thread_local std::vector<DecayRates> rates;
  rates.resize(peaks.size());
  for (size_t i = 0; i < peaks.size(); ++i) {
    const float s =
        kRoughnessScale / (kRoughnessSlope * peaks[i].freq + kRoughnessOffset);
    rates[i] = {kRoughnessDecayFast * s, kRoughnessDecaySlow * s};
  }
  float numerator = 0.0f, denominator = 0.0f;
  for (size_t i = 0; i < peaks.size(); ++i) {
    for (size_t j = i + 1; j < peaks.size(); ++j) {
      const size_t lower = peaks[i].freq <= peaks[j].freq ? i : j;
      const float x = std::fabs(peaks[i].freq - peaks[j].freq);
      const float weight = peaks[i].mag * peaks[j].mag;
      denominator += weight;
      const float fast = rates[lower].fast * x;
      // Both exponentials are exactly 0 in float32 beyond this: the pair
      // adds nothing, and the slow underflow path of exp is skipped.
      if (fast > kExpUnderflow) continue;
      const float slow = rates[lower].slow * x;
      const float d = std::max(
          0.0f,
          std::exp(-fast) - (slow > kExpUnderflow ? 0.0f : std::exp(-slow)));
      numerator += d * weight;
    }
  }
  if (!(denominator > 0.0f)) return 0.0f;
  return std::clamp(numerator / denominator, 0.0f, 1.0f);
}

}  // namespace kivolt
