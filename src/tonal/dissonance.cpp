#include "tonal/dissonance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tonal/spectrogram_peaks.h"
#include "util/clamp.h"
#include "util/fast_pow.h"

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

// Per peak its decay rates; per pair (i < j, in order) the two exponents,
// their exponentials and the pair's weight.
struct PairTerms {
  std::vector<DecayRates> rates;
  std::vector<float> fast_exponent, slow_exponent, fast_decay, slow_decay,
      weights;

  void resize(size_t peaks) {
    rates.resize(peaks);
    const size_t pairs = peaks * (peaks - 1) / 2;
    for (auto* v : {&fast_exponent, &slow_exponent, &fast_decay, &slow_decay,
                    &weights}) {
      v->resize(pairs);
    }
  }
};

}  // namespace

float dissonance_from_peaks(std::span<const SpectralPeak> peaks) {
  if (peaks.size() < 2) return 0.0f;
  // Buffers reused by every frame this thread analyses, bound once: each
  // use of a thread_local in the loops would look the thread's copy up.
  thread_local PairTerms buffers;
  PairTerms& terms = buffers;
  const size_t n = peaks.size();
  terms.resize(n);
  // Each pair's curve is scaled by its lower peak; the per-peak factors are
  // the ones every pair would compute for it.
  for (size_t i = 0; i < n; ++i) {
    const float s =
        kRoughnessScale / (kRoughnessSlope * peaks[i].freq + kRoughnessOffset);
    terms.rates[i] = {kRoughnessDecayFast * s, kRoughnessDecaySlow * s};
  }
  // The pairs' exponents first, their exponentials then over whole arrays
  // (which vectorise, where one expf per pair cannot), and the sums last,
  // in pair order.
  size_t p = 0;
  for (size_t i = 0; i < n; ++i) {
    for (size_t j = i + 1; j < n; ++j, ++p) {
      const size_t lower = peaks[i].freq <= peaks[j].freq ? i : j;
      const float x = std::fabs(peaks[i].freq - peaks[j].freq);
      terms.fast_exponent[p] = -(terms.rates[lower].fast * x);
      terms.slow_exponent[p] = -(terms.rates[lower].slow * x);
      terms.weights[p] = peaks[i].mag * peaks[j].mag;
    }
  }
  fast_exp(terms.fast_exponent, terms.fast_decay);
  fast_exp(terms.slow_exponent, terms.slow_decay);
  float numerator = 0.0f, denominator = 0.0f;
  for (p = 0; p < terms.weights.size(); ++p) {
    denominator += terms.weights[p];
    // Both exponentials are exactly 0 in float32 beyond kExpUnderflow: the
    // pair adds nothing (not even the NaN of 0 times an infinite weight).
    if (terms.fast_exponent[p] < -kExpUnderflow) continue;
    const float d = std::max(0.0f, terms.fast_decay[p] - terms.slow_decay[p]);
    numerator += d * terms.weights[p];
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
