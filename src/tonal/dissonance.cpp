#include "tonal/dissonance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tonal/spectrogram_peaks.h"
#include "util/clamp.h"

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
  return clamp01(numerator / denominator);
}

Result<float> dissonance_from_peak_lists(std::span<const float> freqs,
                                         std::span<const float> mags) {
  if (mags.size() != freqs.size()) {
    return KivoltError::shape_mismatch(std::to_string(freqs.size()),
                                       std::to_string(mags.size()));
  }
  std::vector<SpectralPeak> peaks(freqs.size());
  for (size_t i = 0; i < peaks.size(); ++i) peaks[i] = {freqs[i], mags[i]};
  return dissonance_from_peaks(peaks);
}

Result<float> dissonance(MatrixView<float> power, std::span<const float> freqs,
                         float peak_threshold, size_t max_peaks) {
  PeakLimits limits;
  limits.peak_threshold = peak_threshold;
  limits.max_peaks = max_peaks;
  std::vector<float> per_frame(power.cols, 0.0f);
  Status visited = visit_frame_peaks(
      power, freqs, limits,
      [&](size_t frame, std::span<const SpectralPeak> peaks) {
        per_frame[frame] = dissonance_from_peaks(peaks);
      });
  if (!visited.ok()) return std::move(visited).failure();
  if (per_frame.empty()) return 0.0f;
  // Summed in frame order, so the mean does not depend on scheduling.
  float sum = 0.0f;
  for (const float d : per_frame) sum += d;
  return sum / static_cast<float>(per_frame.size());
}

}  // namespace kivolt
