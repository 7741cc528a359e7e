#include "analyze/frame_analysis.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstddef>

#include "analyze/contrast_quantiles.h"
#include "core/fft.h"
#include "tonal/dissonance.h"
#include "tonal/hpcp.h"
#include "tonal/peak_scratch.h"
#include "util/lane_sum.h"
#include "util/log_sum.h"
#include "util/subnormals.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

constexpr float kRolloffFraction = 0.85f;
constexpr float kFloorPower = 1e-10f;
// Aggression frame quantities.
constexpr float kHighBandHz = 4000.0f;
constexpr size_t kConcentrationPeaks = 8;
constexpr float kTiny = 1e-12f;

// Buffers reused by the frames of one task.
struct Scratch {
  FftVector<float> windowed = FftVector<float>(kAnalysisFft);
  FftVector<std::complex<float>> spectrum =
      FftVector<std::complex<float>>(kAnalysisBins);
  std::vector<float> power = std::vector<float>(kAnalysisBins);
  std::vector<float> magnitude = std::vector<float>(kAnalysisBins);
  std::vector<float> sorted;
  std::vector<SpectralPeak> peaks;
  PeakScratch peak_scratch;
};

// exp(mean ln q) / mean q with q = max(p, 1e-10), over `count` values. A
// count of 0 is taken as 1 (an empty band has flatness 0).
float flatness_of(const float* p, size_t count) {
  const double log_sum = floored_log_sum(p, count, kFloorPower);
  const float sum =
      lane_sum(count, [&](size_t k) { return std::max(p[k], kFloorPower); });
  const float n = static_cast<float>(std::max<size_t>(count, 1));
  const float mean = sum / n;
  if (!(mean > 0.0f)) return 0.0f;
  return std::exp(static_cast<float>(log_sum / static_cast<double>(n))) / mean;
}

void extended_features(const AnalysisCache& cache, float total_magnitude,
                       bool pitch_classes, Scratch& s, FrameResult& r) {
  const std::vector<float>& f = cache.bin_frequencies;
  cache.chroma.apply(s.power.data(), r.chroma);
  if (total_magnitude > 0.0f) {
    const float spread = lane_sum(kAnalysisBins, [&](size_t k) {
      const float diff = f[k] - r.centroid;
      return s.magnitude[k] * diff * diff;
    });
    r.bandwidth = std::sqrt(spread / total_magnitude);
  }
  float running = 0.0f;
  for (size_t k = 0; k < kAnalysisBins; ++k) {
    running += s.magnitude[k];
    if (running >= kRolloffFraction * total_magnitude) {
      r.rolloff = f[k];
      break;
    }
  }
  r.flatness = flatness_of(s.power.data(), kAnalysisBins);
  for (size_t b = 0; b < kContrastBands; ++b) {
    const auto [lo, hi] = cache.contrast_bands[b];
    if (lo >= hi) continue;
    const auto [valley, peak] =
        contrast_quantiles(s.magnitude.data() + lo, hi - lo, kFloorPower);
    r.contrast[b] = std::log10(peak) - std::log10(valley);
  }
  r.contrast[kContrastBands] = std::log10(std::max(
      total_magnitude / static_cast<float>(kAnalysisBins), kFloorPower));
  const auto [first_bin, bins] = cache.peak_bins;
  detect_spectral_peaks_in_magnitudes(
      std::span<const float>(s.magnitude).subspan(first_bin, bins),
      std::span<const float>(f).subspan(first_bin, bins), kFramePeakLimits,
      s.peak_scratch, s.peaks);
  if (pitch_classes) {
    add_harmonic_pitch_classes(s.peaks, kProfileHarmonics,
                               r.pitch_class_profile, s.peak_scratch);
  }
  r.dissonance = dissonance_from_peaks(s.peaks, s.peak_scratch);
}

// max |v| over x, starting from 0 (a NaN is passed over). The maximum does
// not depend on the order it is taken in, so independent lanes, which
// vectorise, give exactly what one running maximum gives.
float largest_magnitude(std::span<const float> x) {
  constexpr size_t kLanes = 8;
  std::array<float, kLanes> lanes{};
  size_t i = 0;
  for (; i + kLanes <= x.size(); i += kLanes) {
    for (size_t l = 0; l < kLanes; ++l) {
      lanes[l] = std::max(lanes[l], std::fabs(x[i + l]));
    }
  }
  for (; i < x.size(); ++i) lanes[0] = std::max(lanes[0], std::fabs(x[i]));
  float peak = 0.0f;
  for (const float lane : lanes) peak = std::max(peak, lane);
  return peak;
}

void aggression_features(const AnalysisCache& cache, std::span<const float> x,
                         Scratch& s, FrameResult& r) {
  const float peak = largest_magnitude(x);
  r.crest_factor_db = 20.0f * std::log10((peak + kTiny) / (kTiny + r.rms));
  float total = 0.0f, high = 0.0f;
  size_t first_high = kAnalysisBins;
  for (size_t k = 0; k < kAnalysisBins; ++k) {
    total += s.power[k];
    if (cache.bin_frequencies[k] >= kHighBandHz) {
      high += s.power[k];
      first_high = std::min(first_high, k);
    }
  }
  r.high_band_power = high;
  r.high_band_ratio = high / (total + kTiny);
  r.high_band_flatness =
      flatness_of(s.power.data() + first_high, kAnalysisBins - first_high);
  s.sorted.assign(s.power.begin(), s.power.end());
  std::partial_sort(s.sorted.begin(), s.sorted.begin() + kConcentrationPeaks,
                    s.sorted.end(), std::greater<float>());
  float top = 0.0f;
  for (size_t i = 0; i < kConcentrationPeaks; ++i) top += s.sorted[i];
  r.peak_concentration = top / (total + kTiny);
}

FrameResult analyze_frame(std::span<const float> x, const AnalysisCache& cache,
                          const FrameContent& content, Scratch& s) {
  FrameResult r;
  for (size_t i = 0; i < kAnalysisFft; ++i) s.windowed[i] = x[i] * cache.window[i];
  const float squares =
      lane_sum(kAnalysisFft, [&](size_t i) { return x[i] * x[i]; });
  r.rms = std::sqrt(squares / static_cast<float>(kAnalysisFft));
  // A 2048-point transform into 1025 bins cannot fail.
  (void)rfft(s.windowed, s.spectrum);
  // Powers and magnitudes in one loop that vectorises, the sums in lanes.
  const float* parts = reinterpret_cast<const float*>(s.spectrum.data());
  float* power = s.power.data();
  float* magnitude = s.magnitude.data();
  for (size_t k = 0; k < kAnalysisBins; ++k) {
    const float re = parts[2 * k], im = parts[2 * k + 1];
    power[k] = re * re + im * im;
    magnitude[k] = std::sqrt(power[k]);
  }
  const float* freqs = cache.bin_frequencies.data();
  const float total_magnitude =
      lane_sum(kAnalysisBins, [&](size_t k) { return magnitude[k]; });
  const float weighted = lane_sum(
      kAnalysisBins, [&](size_t k) { return magnitude[k] * freqs[k]; });
  r.centroid = total_magnitude > 0.0f ? weighted / total_magnitude : 0.0f;
  for (size_t m = 0; m < kAnalysisMels; ++m) {
    r.mel[m] = cache.mel_rows[m].apply(s.power.data());
  }
  if (content.extended) {
    extended_features(cache, total_magnitude, content.pitch_classes, s, r);
  }
  if (content.aggression) aggression_features(cache, x, s, r);
  return r;
}

// The curves of n frames, every entry 0 until its frame is stored.
FrameCurves empty_curves(size_t n, const FrameContent& content) {
  const bool extended = content.extended, aggression = content.aggression;
  FrameCurves out;
  out.frames = n;
  out.mel_power = Matrix<float>::zeros(kAnalysisMels, n);
  out.centroid.resize(n);
  out.rms.resize(n);
  if (extended) {
    out.bandwidth.resize(n);
    out.rolloff.resize(n);
    out.flatness.resize(n);
    out.dissonance.resize(n);
    out.chroma = Matrix<float>::zeros(kAnalysisChroma, n);
  }
  if (extended && content.pitch_classes) {
    out.pitch_class_profile = Matrix<float>::zeros(kAnalysisChroma, n);
  }
  if (aggression) {
    for (auto* curve : {&out.crest_factor_db, &out.high_band_ratio,
                        &out.high_band_flatness, &out.high_band_power,
                        &out.peak_concentration}) {
      curve->resize(n);
    }
    if (!extended) out.dissonance.resize(n);
  }
  return out;
}

// Writes frame t's results into the curves; each frame has its own column,
// so frames of different tasks never share an entry. The contrast values,
// which are only summed, go to their own kContrastBands + 1 rows.
void store(const FrameResult& r, size_t t, const FrameContent& content,
           Matrix<float>& contrast, FrameCurves& out) {
  for (size_t m = 0; m < kAnalysisMels; ++m) out.mel_power.at(m, t) = r.mel[m];
  out.centroid[t] = r.centroid;
  out.rms[t] = r.rms;
  if (content.extended) {
    out.bandwidth[t] = r.bandwidth;
    out.rolloff[t] = r.rolloff;
    out.flatness[t] = r.flatness;
    for (size_t c = 0; c < kAnalysisChroma; ++c) {
      out.chroma.at(c, t) = r.chroma[c];
    }
    if (content.pitch_classes) {
      for (size_t c = 0; c < kAnalysisChroma; ++c) {
        out.pitch_class_profile.at(c, t) = r.pitch_class_profile[c];
      }
    }
    for (size_t b = 0; b < r.contrast.size(); ++b) {
      contrast.at(b, t) = r.contrast[b];
    }
  }
  if (!out.dissonance.empty()) out.dissonance[t] = r.dissonance;
  if (content.aggression) {
    out.crest_factor_db[t] = r.crest_factor_db;
    out.high_band_ratio[t] = r.high_band_ratio;
    out.high_band_flatness[t] = r.high_band_flatness;
    out.high_band_power[t] = r.high_band_power;
    out.peak_concentration[t] = r.peak_concentration;
  }
}

// The sums over frames, in frame order.
void sum_frames(const Matrix<float>& contrast, FrameCurves& out) {
  for (size_t t = 0; t < out.frames; ++t) {
    for (size_t b = 0; b < contrast.rows; ++b) {
      out.contrast_sum[b] += contrast.at(b, t);
    }
    out.dissonance_sum += out.dissonance[t];
  }
}

// Frame t of the centred framing of a signal: the 2048 samples starting
// 1024 before sample 512 t, of which `window` holds those from sample
// `window_start` on; zeros outside the window. Inside it that is the window
// itself; only frames reaching past its ends are assembled in `edge`.
std::span<const float> frame_of(std::span<const float> window,
                                size_t window_start, size_t t,
                                std::vector<float>& edge) {
  const auto size = static_cast<ptrdiff_t>(window.size());
  const ptrdiff_t start = static_cast<ptrdiff_t>(t * kAnalysisHop) -
                          static_cast<ptrdiff_t>(kAnalysisFft / 2) -
                          static_cast<ptrdiff_t>(window_start);
  constexpr auto kLength = static_cast<ptrdiff_t>(kAnalysisFft);
  if (start >= 0 && start + kLength <= size) {
    return window.subspan(static_cast<size_t>(start), kAnalysisFft);
  }
  edge.assign(kAnalysisFft, 0.0f);
  for (ptrdiff_t i = 0; i < kLength; ++i) {
    const ptrdiff_t at = start + i;
    if (at >= 0 && at < size) {
      edge[static_cast<size_t>(i)] = window[static_cast<size_t>(at)];
    }
  }
  return edge;
}

// Analyses frames one after another on one thread, reusing its buffers,
// with subnormal values flushed while it lives.
class FrameAnalyser {
 public:
  FrameAnalyser(const AnalysisCache& cache, const FrameContent& content)
      : cache_(cache), content_(content) {}

  // Frame t of the signal of which `window` holds the samples from
  // `window_start` on.
  FrameResult operator()(std::span<const float> window, size_t window_start,
                         size_t t) {
    return analyze_frame(frame_of(window, window_start, t, edge_), cache_,
                         content_, scratch_);
  }

 private:
  const SubnormalsFlushed flushed_;
  const AnalysisCache& cache_;
  const FrameContent& content_;
  Scratch scratch_;
  std::vector<float> edge_;
};

}  // namespace

void analyze_frame_span(std::span<const float> window, size_t window_start,
                        size_t first, const AnalysisCache& cache,
                        const FrameContent& content,
                        std::span<FrameResult> out) {
  FrameAnalyser analyse(cache, content);
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = analyse(window, window_start, first + i);
  }
}

FrameCurves analyze_frames(std::span<const float> y, const AnalysisCache& cache,
                           const FrameContent& content,
                           const FrameBatches& analysed) {
  const size_t n = y.size() / kAnalysisHop + 1;
  FrameCurves out = empty_curves(n, content);
  Matrix<float> contrast = Matrix<float>::zeros(
      content.extended ? kContrastBands + 1 : 0, content.extended ? n : 0);
  size_t done = 0;
  for (const std::vector<FrameResult>& batch : analysed) {
    for (const FrameResult& r : batch) store(r, done++, content, contrast, out);
  }
  const auto run = [&](size_t begin, size_t end) {
    FrameAnalyser analyse(cache, content);
    for (size_t t = done + begin; t < done + end; ++t) {
      store(analyse(y, 0, t), t, content, contrast, out);
    }
  };
  if (y.size() < kParallelAnalysisSamples) {
    run(0, n - done);
  } else {
    parallel_for(n - done, run);
  }
  if (content.extended) sum_frames(contrast, out);
  return out;
}

}  // namespace kivolt
