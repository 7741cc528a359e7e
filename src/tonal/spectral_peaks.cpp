#include "tonal/spectral_peaks.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>
#include <cstring>

#include "tonal/peak_scratch.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Below this curvature the parabola is taken as flat and the bin kept as is.
constexpr float kFlatCurvature = 1e-10f;

// The sort key of the candidate at `index` (candidates come in bin order)
// with magnitude `mag`: ascending keys put larger magnitudes first, in IEEE
// total order (what std::strong_order compares, so a NaN from an
// overflowing spectrum still sorts consistently), and equal magnitudes in
// bin order. Refined magnitudes are positive, infinite or NaN, never a zero
// of either sign, so total order and == agree on what is equal.
uint64_t candidate_key(float mag, size_t index) {
  const auto bits = std::bit_cast<int32_t>(mag);
  const int64_t order = bits ^ ((bits >> 31) & 0x7fffffff);
  return static_cast<uint64_t>(INT32_MAX - order) << 32 |
         static_cast<uint32_t>(index);
}

// flags[l] = 1 for the bins l = 1 ... n-2 that are local maxima within the
// limits (the others are left alone). The flags are bytes, which may alias
// anything: only pointers declared not to let the loop vectorise.
KIVOLT_VECTOR_VERSIONS void
mark_maxima(const float* __restrict m, const float* __restrict freqs, size_t n,
            const PeakLimits& limits, uint8_t* __restrict flags) {
  const float threshold = limits.peak_threshold;
  const float min_freq = limits.min_freq, max_freq = limits.max_freq;
  for (size_t l = 1; l + 1 < n; ++l) {
    const float b = m[l];
    flags[l] = static_cast<uint8_t>(
        static_cast<uint8_t>(b > m[l - 1]) & static_cast<uint8_t>(b >= threshold) &
        static_cast<uint8_t>(b > m[l + 1]) &
        static_cast<uint8_t>(freqs[l] >= min_freq) &
        static_cast<uint8_t>(freqs[l] <= max_freq));
  }
}

}  // namespace

void detect_spectral_peaks_in_magnitudes(std::span<const float> m,
                                         std::span<const float> freqs,
                                         const PeakLimits& limits,
                                         PeakScratch& scratch,
                                         std::vector<SpectralPeak>& peaks) {
  peaks.clear();
  const size_t n = std::min(m.size(), freqs.size());
  if (n <= 2) return;
  // Which bins are local maxima within the limits, as one byte per bin in a
  // loop that vectorises; then their bins, taken eight flags at a time
  // (whether a bin is a maximum is a coin toss on noise, so a branch per
  // bin would mostly be mispredicted).
  std::vector<uint8_t>& flags = scratch.flags;
  std::vector<size_t>& maxima = scratch.maxima;
  std::vector<SpectralPeak>& found = scratch.found;
  std::vector<uint64_t>& keys = scratch.keys;
  const size_t words = (n + 7) / 8;
  flags.assign(words * 8, 0);
  mark_maxima(m.data(), freqs.data(), n, limits, flags.data());
  maxima.clear();
  for (size_t w = 0; w < words; ++w) {
    uint64_t word;
    std::memcpy(&word, flags.data() + 8 * w, sizeof word);
    for (; word != 0; word &= word - 1) {
      maxima.push_back(8 * w + static_cast<size_t>(std::countr_zero(word)) / 8);
    }
  }
  const size_t count = maxima.size();
  found.clear();
  for (size_t i = 0; i < count; ++i) {
    const size_t l = maxima[i];
    const float a = m[l - 1], b = m[l], c = m[l + 1];
    const float h = a - 2.0f * b + c;
    if (!(std::fabs(h) > kFlatCurvature)) {
      found.push_back({freqs[l], b});
      continue;
    }
    const float delta = 0.5f * (a - c) / h;
    const float p = static_cast<float>(l) + delta;
    float freq = freqs[l];
    if (p >= 0.0f) {
      const auto i0 = static_cast<size_t>(std::floor(p));
      if (i0 < n - 1) {
        const float t = p - static_cast<float>(i0);
        freq = (1.0f - t) * freqs[i0] + t * freqs[i0 + 1];
      }
    }
    found.push_back({freq, b - 0.25f * (a - c) * delta});
  }
  // Only the strongest peaks are kept, so only they need ordering; integer
  // keys sort far faster than the candidates themselves.
  keys.resize(found.size());
  for (size_t i = 0; i < found.size(); ++i) {
    keys[i] = candidate_key(found[i].mag, i);
  }
  // The keys are distinct (each holds its candidate's index), so selecting
  // the smallest and then sorting them gives one order whatever the method.
  const size_t kept = std::min(found.size(), limits.max_peaks);
  if (kept < keys.size()) {
    std::nth_element(keys.begin(), keys.begin() + kept, keys.end());
  }
  std::sort(keys.begin(), keys.begin() + kept);
  for (size_t i = 0; i < kept; ++i) {
    peaks.push_back(found[static_cast<uint32_t>(keys[i])]);
  }
}

std::vector<SpectralPeak> detect_spectral_peaks(std::span<const float> power,
                                                std::span<const float> freqs,
                                                const PeakLimits& limits) {
  std::vector<float> magnitudes(power.size());
  for (size_t i = 0; i < power.size(); ++i) magnitudes[i] = std::sqrt(power[i]);
  PeakScratch scratch;
  std::vector<SpectralPeak> peaks;
  detect_spectral_peaks_in_magnitudes(magnitudes, freqs, limits, scratch,
                                      peaks);
  return peaks;
}

}  // namespace kivolt
