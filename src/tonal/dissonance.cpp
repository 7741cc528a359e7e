#include "tonal/dissonance.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tonal/peak_scratch.h"
#include "tonal/spectrogram_peaks.h"
#include "util/clamp.h"
#include "util/lane_sum.h"
#include "util/vector_exp.h"
#include "util/vector_versions.h"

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

// The exponents and weights of the pairs (i, j) of peak i with the peaks j
// after it, whose frequencies, magnitudes and decay rates are `after`: each
// pair's curve is scaled by its lower peak.
struct PeakTerms {
  const float* freq;
  const float* mag;
  const float* fast_rate;
  const float* slow_rate;
};

KIVOLT_VECTOR_VERSIONS_256 void
pair_terms_of(float fi, float mi, float fast_i, float slow_i, PeakTerms after,
              size_t count, float* __restrict fast_exponent,
              float* __restrict slow_exponent, float* __restrict weight) {
  const float* __restrict f = after.freq;
  const float* __restrict m = after.mag;
  const float* __restrict fast = after.fast_rate;
  const float* __restrict slow = after.slow_rate;
  for (size_t k = 0; k < count; ++k) {
    const bool i_lower = fi <= f[k];
    const float x = std::fabs(fi - f[k]);
    fast_exponent[k] = -((i_lower ? fast_i : fast[k]) * x);
    slow_exponent[k] = -((i_lower ? slow_i : slow[k]) * x);
    weight[k] = mi * m[k];
  }
}

struct PairSums {
  float roughness;  // Σ D·W
  float weight;     // Σ W
};

// The sums over every pair, each in fixed lanes (lane_sum), which vectorise
// where one running sum is a chain of dependent additions, and do not depend
// on the processor.
KIVOLT_VECTOR_VERSIONS PairSums
sum_pairs(const PeakScratch& s) {
  const size_t pairs = s.weights.size();
  const float* __restrict fast_exponent = s.fast_exponents.data();
  const float* __restrict fast_decay = s.fast_decays.data();
  const float* __restrict slow_decay = s.slow_decays.data();
  const float* __restrict weight = s.weights.data();
  const float roughness = lane_sum(pairs, [&](size_t p) {
    const float d = std::max(0.0f, fast_decay[p] - slow_decay[p]);
    // Both exponentials are exactly 0 in float32 beyond kExpUnderflow: the
    // pair adds nothing (not even the NaN of 0 times an infinite weight).
    return fast_exponent[p] < -kExpUnderflow ? 0.0f : d * weight[p];
  });
  return {roughness, lane_sum(pairs, [&](size_t p) { return weight[p]; })};
}

// out[p] = e^exponent[p] for the n pairs, in a short loop of its own: as
// part of a longer loop body its long dependency chains would leave the
// vector units waiting.
KIVOLT_VECTOR_VERSIONS void
decays(const float* __restrict exponent, size_t n, float* __restrict out) {
  for (size_t p = 0; p < n; ++p) out[p] = vector_exp(exponent[p]);
}

}  // namespace

float dissonance_from_peaks(std::span<const SpectralPeak> peaks,
                            PeakScratch& s) {
  if (peaks.size() < 2) return 0.0f;
  const size_t n = peaks.size();
  for (auto* v : {&s.freqs, &s.mags, &s.fast_rates, &s.slow_rates}) {
    v->resize(n);
  }
  // The per-peak factors are the ones every pair would compute for it.
  for (size_t i = 0; i < n; ++i) {
    s.freqs[i] = peaks[i].freq;
    s.mags[i] = peaks[i].mag;
    const float scale =
        kRoughnessScale / (kRoughnessSlope * peaks[i].freq + kRoughnessOffset);
    s.fast_rates[i] = kRoughnessDecayFast * scale;
    s.slow_rates[i] = kRoughnessDecaySlow * scale;
  }
  const size_t pairs = n * (n - 1) / 2;
  for (auto* v : {&s.fast_exponents, &s.slow_exponents, &s.fast_decays,
                  &s.slow_decays, &s.weights}) {
    v->resize(pairs);
  }
  // The pairs' exponents first, their exponentials then over whole arrays
  // (which vectorise, where one expf per pair cannot), and the sums last.
  for (size_t i = 0, first = 0; i + 1 < n; first += n - 1 - i, ++i) {
    const PeakTerms after{s.freqs.data() + i + 1, s.mags.data() + i + 1,
                          s.fast_rates.data() + i + 1,
                          s.slow_rates.data() + i + 1};
    pair_terms_of(s.freqs[i], s.mags[i], s.fast_rates[i], s.slow_rates[i],
                  after, n - 1 - i, s.fast_exponents.data() + first,
                  s.slow_exponents.data() + first, s.weights.data() + first);
  }
  decays(s.fast_exponents.data(), pairs, s.fast_decays.data());
  decays(s.slow_exponents.data(), pairs, s.slow_decays.data());
  const PairSums sums = sum_pairs(s);
  if (!(sums.weight > 0.0f)) return 0.0f;
  return clamp01(sums.roughness / sums.weight);
}

float dissonance_from_peaks(std::span<const SpectralPeak> peaks) {
  PeakScratch scratch;
  return dissonance_from_peaks(peaks, scratch);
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
      [&](size_t frame, std::span<const SpectralPeak> peaks,
          PeakScratch& scratch) {
        per_frame[frame] = dissonance_from_peaks(peaks, scratch);
      });
  if (!visited.ok()) return std::move(visited).failure();
  if (per_frame.empty()) return 0.0f;
  // Summed in frame order, so the mean does not depend on scheduling.
  float sum = 0.0f;
  for (const float d : per_frame) sum += d;
  return sum / static_cast<float>(per_frame.size());
}

}  // namespace kivolt
