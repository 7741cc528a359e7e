#include "tonal/spectral_peaks.h"

#include <algorithm>
#include <cmath>
#include <bit>
#include <cstdint>

namespace kivolt {
namespace {

// Below this curvature the parabola is taken as flat and the bin kept as is.
constexpr float kFlatCurvature = 1e-10f;

struct Candidate {
  SpectralPeak peak;
  size_t bin;
  // The magnitude's place in IEEE total order (what std::strong_order
  // compares), as an integer that compares cheaply.
  int32_t order = 0;
};

int32_t total_order_key(float value) {
  const auto bits = std::bit_cast<int32_t>(value);
  return bits ^ ((bits >> 31) & 0x7fffffff);
}

}  // namespace

void detect_spectral_peaks_in_magnitudes(std::span<const float> m,
                                         std::span<const float> freqs,
                                         const PeakLimits& limits,
                                         std::vector<SpectralPeak>& peaks) {
  peaks.clear();
  const size_t n = std::min(m.size(), freqs.size());
  if (n <= 2) return;
  // The local maxima's bins, found without branching (whether a bin is a
  // maximum is a coin toss on noise), then refined; both buffers are reused
  // by the frames this thread analyses.
  thread_local std::vector<size_t> maxima_buffer;
  thread_local std::vector<Candidate> found_buffer;
  std::vector<size_t>& maxima = maxima_buffer;
  std::vector<Candidate>& found = found_buffer;
  maxima.resize(n);
  size_t count = 0;
  for (size_t l = 1; l + 1 < n; ++l) {
    const float b = m[l];
    maxima[count] = l;
    count += static_cast<size_t>(b > m[l - 1]) &
             static_cast<size_t>(b >= limits.peak_threshold) &
             static_cast<size_t>(b > m[l + 1]) &
             static_cast<size_t>(freqs[l] >= limits.min_freq) &
             static_cast<size_t>(freqs[l] <= limits.max_freq);
  }
  found.clear();
  for (size_t i = 0; i < count; ++i) {
    const size_t l = maxima[i];
    const float a = m[l - 1], b = m[l], c = m[l + 1];
    const float h = a - 2.0f * b + c;
    if (!(std::fabs(h) > kFlatCurvature)) {
      found.push_back({{freqs[l], b}, l});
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
    found.push_back({{freq, b - 0.25f * (a - c) * delta}, l});
  }
  // Only the strongest peaks are kept, so only they need ordering. Magnitudes
  // compare in IEEE total order (a NaN from an overflowing spectrum still
  // sorts consistently); the bin breaks ties as a stable sort would.
  for (Candidate& candidate : found) {
    candidate.order = total_order_key(candidate.peak.mag);
  }
  const size_t kept = std::min(found.size(), limits.max_peaks);
  std::partial_sort(found.begin(), found.begin() + kept, found.end(),
                    [](const Candidate& x, const Candidate& y) {
                      if (x.peak.mag == y.peak.mag) return x.bin < y.bin;
                      return y.order < x.order;
                    });
  for (size_t i = 0; i < kept; ++i) peaks.push_back(found[i].peak);
}

std::vector<SpectralPeak> detect_spectral_peaks(std::span<const float> power,
                                                std::span<const float> freqs,
                                                const PeakLimits& limits) {
  std::vector<float> magnitudes(power.size());
  for (size_t i = 0; i < power.size(); ++i) magnitudes[i] = std::sqrt(power[i]);
  std::vector<SpectralPeak> peaks;
  detect_spectral_peaks_in_magnitudes(magnitudes, freqs, limits, peaks);
  return peaks;
}

}  // namespace kivolt
