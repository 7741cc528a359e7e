#include "perceptual/loudness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "core/convert.h"
#include "perceptual/k_weighting_design.h"
#include "util/constants.h"
#include "util/largest_magnitude.h"
#include "util/sparse_prefix_sums.h"

namespace kivolt {
namespace {

// BS.1770 offset between mean square and LUFS.
constexpr float kLoudnessOffset = 0.691f;
constexpr float kSilentMeanSquare = 1e-20f;

constexpr float kShortTermSeconds = 3.0f;
constexpr float kMomentarySeconds = 0.4f;
constexpr float kMomentaryHopSeconds = 0.1f;
// Tech 3342 relative gate and percentiles.
constexpr float kRelativeGateLu = 20.0f;
constexpr float kLowPercentile = 0.1f;
constexpr float kHighPercentile = 0.95f;

// True peak: 48-tap Blackman-windowed sinc, 4 phases of 12 taps.
constexpr size_t kOversampling = 4;
constexpr size_t kTaps = 48;
constexpr size_t kTapsPerPhase = kTaps / kOversampling;

struct Biquad {
  float b0, b1, b2, a1, a2;
};

// The K-weighting stages in float, as the loudness arithmetic runs.
std::array<Biquad, 2> k_weighting(uint32_t sr) {
  const KWeightingDesign d = k_weighting_design(sr);
  const auto f = [](const BiquadDesign& q) {
    return Biquad{static_cast<float>(q.b0), static_cast<float>(q.b1),
                  static_cast<float>(q.b2), static_cast<float>(q.a1),
                  static_cast<float>(q.a2)};
  };
  return {f(d.shelf), f(d.high_pass)};
}

// The K-weighting cascade over a signal given piece by piece, continuing
// from the state the previous piece left, so that the pieces together are
// filtered exactly as the whole signal would be. Both stages run on each
// sample before the next, which lets the second stage's recursion overlap
// the first's; every stage still computes its values in the same order.
class KWeighting {
 public:
  explicit KWeighting(uint32_t sr) : stages_(k_weighting(sr)) {}

  // Calls take(z) with each K-weighted sample of `y` in order.
  template <class Take>
  void run(std::span<const float> y, Take&& take) {
    const Biquad& p = stages_[0];
    const Biquad& q = stages_[1];
    float p1 = state_[0][0], p2 = state_[0][1];
    float q1 = state_[1][0], q2 = state_[1][1];
    for (const float x : y) {
      const float shelved = p.b0 * x + p1;
      p1 = (p.b1 * x - p.a1 * shelved) + p2;
      p2 = p.b2 * x - p.a2 * shelved;
      const float z = q.b0 * shelved + q1;
      q1 = (q.b1 * shelved - q.a1 * z) + q2;
      q2 = q.b2 * shelved - q.a2 * z;
      take(z);
    }
    state_ = {{{p1, p2}, {q1, q2}}};
  }

 private:
  std::array<Biquad, 2> stages_;
  std::array<std::array<float, 2>, 2> state_{};
};

struct Window {
  size_t begin, end;
};

float mean_square_to_lufs(float ms) {
  if (ms <= kSilentMeanSquare) return kLoudnessFloorDb;
  return 10.0f * std::log10(ms) - kLoudnessOffset;
}

std::array<float, kTaps> interpolation_taps() {
  std::array<float, kTaps> h{};
  for (size_t k = 0; k < kTaps; ++k) {
    const double u = (static_cast<double>(k) - 24.0) / 4.0;
    const double sinc =
        std::fabs(u) < 1e-8 ? 1.0 : std::sin(kPiDouble * u) / (kPiDouble * u);
    const double window = 0.42 - 0.5 * std::cos(2.0 * kPiDouble * k / 47.0) +
                          0.08 * std::cos(4.0 * kPiDouble * k / 47.0);
    h[k] = static_cast<float>(sinc * window);
  }
  for (size_t p = 0; p < kOversampling; ++p) {
    float sum = 0.0f;
    for (size_t m = 0; m < kTapsPerPhase; ++m) sum += h[kOversampling * m + p];
    if (std::fabs(sum) > 1e-12f) {
      for (size_t m = 0; m < kTapsPerPhase; ++m) h[kOversampling * m + p] /= sum;
    }
  }
  return h;
}

// The oversampled values between sample j and the next read samples
// j - kPeakReachBefore to j + kPeakReachAfter.
constexpr size_t kPeakReachBefore = kTapsPerPhase / 2 - 1;
constexpr size_t kPeakReachAfter = kTapsPerPhase / 2;
// Samples whose peaks are taken side by side.
constexpr size_t kPeakTile = 256;
using PeakLanes = std::array<float, kPeakTile>;

struct PeakFilter {
  std::array<float, kTaps> taps;
  // The largest sum of absolute taps of an oversampled phase, raised by a
  // margin above the rounding of any sum over kTapsPerPhase products: no
  // value interpolated from samples of magnitude at most m exceeds m * gain.
  double gain = 0.0;
};

PeakFilter peak_filter() {
  PeakFilter f{interpolation_taps()};
  for (size_t p = 1; p < kOversampling; ++p) {
    double sum = 0.0;
    for (size_t m = 0; m < kTapsPerPhase; ++m) {
      sum += std::fabs(f.taps[kOversampling * m + p]);
    }
    f.gain = std::max(f.gain, sum);
  }
  f.gain *= 1.0 + 1e-5;
  return f;
}

// Raises peaks[l] to the magnitudes of sample x[l] and of its three
// oversampled successors for samples x[0, count), whose reaches must be
// readable, and `found` to the largest of peaks. Each oversampled value is
// its sum over the taps in order, taken for a tile of samples at a time;
// the largest magnitude does not depend on the order it is taken in, so a
// lane may hold any samples. Tiles whose reach cannot interpolate above
// `found` change no maximum and are passed over: most of a signal lies
// well below its peak.
void add_peaks(const float* x, size_t count, PeakLanes& peaks, float& found) {
  static const PeakFilter filter = peak_filter();
  const std::array<float, kTaps>& h = filter.taps;
  PeakLanes v;
  for (size_t begin = 0; begin < count; begin += kPeakTile) {
    const size_t width = std::min(kPeakTile, count - begin);
    const float* tile = x + begin;
    const float reach = largest_magnitude(std::span(
        tile - kPeakReachBefore, width + kPeakReachBefore + kPeakReachAfter));
    if (static_cast<double>(reach) * filter.gain < found) continue;
    for (size_t l = 0; l < width; ++l) {
      peaks[l] = std::max(peaks[l], std::fabs(tile[l]));
    }
    for (size_t p = 1; p < kOversampling; ++p) {
      std::fill_n(v.begin(), width, 0.0f);
      for (size_t m = 0; m < kTapsPerPhase; ++m) {
        const float tap = h[kOversampling * m + p];
        const float* in = tile + kPeakReachAfter - m;
        for (size_t l = 0; l < width; ++l) v[l] += in[l] * tap;
      }
      for (size_t l = 0; l < width; ++l) peaks[l] = std::max(peaks[l], std::fabs(v[l]));
    }
    found = std::max(found, largest_magnitude(std::span(peaks.data(), width)));
  }
}

// The loudness of a whole signal of n samples from the float sum of its
// K-weighted squares.
float whole_signal_lufs(float sum_of_squares, size_t n) {
  const float ms = sum_of_squares / static_cast<float>(n);
  if (ms < kSilentMeanSquare) return kLoudnessFloorDb;
  return 10.0f * std::log10(ms) - kLoudnessOffset;
}

size_t rounded_count(float v) { return to_count(std::round(v)); }

}  // namespace

float loudness_lufs(std::span<const float> y, uint32_t sr) {
  if (y.empty()) return kLoudnessFloorDb;
  float sum = 0.0f;
  KWeighting(sr).run(y, [&](float z) { sum += z * z; });
  return whole_signal_lufs(sum, y.size());
}

float true_peak_db(std::span<const float> y) {
  if (y.empty()) return kLoudnessFloorDb;
  const size_t n = y.size();
  // Samples whose whole reach lies inside the signal are read in place; the
  // few at either end from a copy of their reach, clamped to the signal.
  const size_t head_end = std::min(n, kPeakReachBefore);
  const size_t tail_begin =
      std::max(head_end, n > kPeakReachAfter ? n - kPeakReachAfter : 0);
  PeakLanes peaks{};
  float found = 0.0f;
  std::vector<float> edge;
  for (const auto& [begin, end] : {std::pair{size_t{0}, head_end},
                                   std::pair{tail_begin, n}}) {
    edge.clear();
    for (size_t i = begin; i < end + kPeakReachBefore + kPeakReachAfter; ++i) {
      edge.push_back(y[std::clamp(i, kPeakReachBefore, n - 1 + kPeakReachBefore) -
                       kPeakReachBefore]);
    }
    add_peaks(edge.data() + kPeakReachBefore, end - begin, peaks, found);
  }
  add_peaks(y.data() + head_end, tail_begin - head_end, peaks, found);
  const float peak = *std::max_element(peaks.begin(), peaks.end());
  if (peak <= 1e-12f) return kLoudnessFloorDb;
  return 20.0f * std::log10(peak);
}

float loudness_range_lu(std::span<const float> short_term) {
  std::vector<float> kept;
  for (float v : short_term) {
    if (v > kLoudnessFloorDb) kept.push_back(v);
  }
  if (kept.size() < 2) return 0.0f;
  double energy = 0.0;
  for (float v : kept) energy += std::pow(10.0, (v + kLoudnessOffset) / 10.0);
  const float gate =
      static_cast<float>(10.0 * std::log10(energy / static_cast<double>(kept.size())) -
                         kLoudnessOffset) -
      kRelativeGateLu;
  std::vector<float> gated;
  for (float v : kept) {
    if (v >= gate) gated.push_back(v);
  }
  if (gated.size() < 2) return 0.0f;
  std::sort(gated.begin(), gated.end());
  const size_t k = gated.size();
  const auto percentile = [&](float fraction) {
    const float pos = fraction * static_cast<float>(k - 1);
    const size_t lo = static_cast<size_t>(pos);
    const float f = pos - static_cast<float>(lo);
    return gated[lo] * (1.0f - f) + gated[std::min(k - 1, lo + 1)] * f;
  };
  return std::max(0.0f, percentile(kHighPercentile) - percentile(kLowPercentile));
}

LoudnessMetrics loudness_metrics(std::span<const float> y, uint32_t sr) {
  LoudnessMetrics metrics;
  if (y.empty()) return metrics;
  const float fs = static_cast<float>(sr);
  const size_t short_term = rounded_count(kShortTermSeconds * fs);
  const size_t momentary = std::max<size_t>(1, rounded_count(kMomentarySeconds * fs));
  const size_t momentary_hop =
      std::max<size_t>(1, rounded_count(kMomentaryHopSeconds * fs));
  const size_t short_term_hop = std::max<size_t>(1, to_count(fs));

  const size_t n = y.size();
  std::vector<Window> short_term_windows;
  if (short_term >= 1 && short_term <= n) {
    for (size_t r = 0; r + short_term <= n; r += short_term_hop) {
      short_term_windows.push_back({r, r + short_term});
    }
  }
  std::vector<Window> momentary_windows;
  const size_t reach = std::min(n, momentary);
  for (size_t i = 0; i < n; i += momentary_hop) {
    momentary_windows.push_back({i, std::min(n, i + momentary)});
    if (i + reach >= n) break;
  }

  // Sums of squares of the K-weighted signal, in double, kept only where a
  // window starts or ends.
  std::vector<size_t> bounds;
  for (const auto* windows : {&short_term_windows, &momentary_windows}) {
    for (const Window& w : *windows) {
      bounds.push_back(w.begin);
      bounds.push_back(w.end);
    }
  }
  SparsePrefixSums energy(std::move(bounds));
  // The last window ends at the signal's end, so the stretches cover it.
  KWeighting weighting(sr);
  float whole = 0.0f;
  energy.fill([&](size_t begin, size_t end, double& sum) {
    weighting.run(y.subspan(begin, end - begin), [&](float z) {
      sum += static_cast<double>(z) * z;
      whole += z * z;
    });
  });
  metrics.loudness_lufs = whole_signal_lufs(whole, n);
  const auto loudness_of = [&](Window w) {
    const double ms =
        energy.between(w.begin, w.end) / static_cast<double>(w.end - w.begin);
    return mean_square_to_lufs(static_cast<float>(ms));
  };

  for (const Window& w : short_term_windows) {
    metrics.loudness_curve.push_back(loudness_of(w));
  }
  for (const Window& w : momentary_windows) {
    metrics.loudness_momentary_max_db =
        std::max(metrics.loudness_momentary_max_db, loudness_of(w));
  }
  metrics.loudness_range_lu = loudness_range_lu(metrics.loudness_curve);
  return metrics;
}

}  // namespace kivolt
