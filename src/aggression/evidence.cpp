/*
 * Reduces per-frame feature series and scalar inputs to a fixed-size vector of aggression evidence
 * indexed by named slots. Series are summarised through Quantiles, which sorts a copy once with
 * every NaN last and interpolates between order statistics. The onset envelope is first scaled to
 * its 90th percentile and capped. aggression_window_summaries then scores attack and harshness
 * over overlapping 20 s windows and fills the last four slots. summarise_evidence starts from a
 * zeroed vector, so a slot it skips, such as activity for silence, stays 0.
 */
#include "aggression/evidence.h"

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <optional>

#include "rhythm/beat_intervals.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

// At most this many roughness values reach the roughness quantiles.
constexpr size_t kRoughnessSample = 48;
constexpr float kTiny = 1e-12f;
// Onset envelope values are read relative to its 90th percentile, capped.
constexpr float kOnsetCap = 4.0f;
// A strong onset lies at least this far above the median onset level, and never below the floor
// that follows.
constexpr float kStrongOnsetMargin = 0.25f;
constexpr float kStrongOnsetFloor = 0.3f;
// Loud frames reach a tenth of the 90th-percentile RMS.
constexpr float kActiveRmsShare = 0.1f;
constexpr float kAudibleRms = 1e-6f;
// Summary windows of 20 s.
constexpr float kWindowSeconds = 20.0f;
// Frames are this many samples apart, so a frame count times kHop divided by the rate gives
// seconds.
constexpr float kHop = 512.0f;
// The lower bound on a window's length keeps the onset-rate divisor positive.
constexpr float kMinWindowSeconds = 1.1920929e-7f;
// A window counts as hot when its attack times its harshness reaches this value.
constexpr float kHotProduct = 0.25f;

// The quantiles of one series, sorted once for all of them.
class Quantiles {
 public:
  // The copy is sorted once, so each later quantile costs only an index lookup.
  explicit Quantiles(std::span<const float> values)
      : sorted_(aggression_sorted(values)) {}

  // Linear interpolation between the neighbouring order statistics.
  float operator()(float q) const {
    // An empty series gives 0 for every quantile.
    if (sorted_.empty()) return 0.0f;
    // For example, with 5 values and q = 0.9: p = 3.6, i = 3, j = 4, t = 0.6, giving 0.4·s[3] +
    // 0.6·s[4]. When q = 1, i is already the last index and j is clamped to it.
    const float p = clamp01(q) * static_cast<float>(sorted_.size() - 1);
    const size_t i = static_cast<size_t>(std::floor(p));
    const size_t j = std::min(i + 1, sorted_.size() - 1);
    const float t = p - static_cast<float>(i);
    return (1.0f - t) * sorted_[i] + t * sorted_[j];
  }
  float median() const { return (*this)(0.5f); }
  float p90() const { return (*this)(0.9f); }

 private:
  std::vector<float> sorted_;
};

float median(std::span<const float> v) { return Quantiles(v).median(); }

// The mean of the two largest values (the value itself when alone).
float top_two_mean(std::vector<float> values) {
  // The vector is taken by value, so partially sorting it leaves the caller's series untouched.
  if (values.empty()) return 0.0f;
  if (values.size() == 1) return values[0];
  std::partial_sort(values.begin(), values.begin() + 2, values.end(),
                    std::greater<float>());
  return (values[0] + values[1]) / 2.0f;
}

}  // namespace

std::vector<float> aggression_sorted(std::span<const float> values) {
  std::vector<float> sorted(values.begin(), values.end());
  // strong_order gives a total order even over NaN and signed zeros (-0 before +0), so the sort's
  // comparator stays valid on any input.
  std::sort(sorted.begin(), sorted.end(), [](float a, float b) {
    return std::strong_order(a, b) < 0;
  });
  // strong_order puts negative NaNs first; the quantiles expect every NaN
  // last.
  std::stable_partition(sorted.begin(), sorted.end(),
                        [](float v) { return !std::isnan(v); });
  return sorted;
}

float aggression_quantile(std::span<const float> values, float q) {
  return Quantiles(values)(q);
}

std::vector<float> aggression_evenly_sample(std::span<const float> values) {
  const size_t n = values.size();
  // Series no longer than the sample size are returned whole.
  if (n <= kRoughnessSample) return {values.begin(), values.end()};
  std::vector<float> sample(kRoughnessSample);
  const size_t last = kRoughnessSample - 1;
  for (size_t j = 0; j < kRoughnessSample; ++j) {
    // Adding last/2 rounds each index to the nearest. For example, with n = 100 and last = 47, j =
    // 0 gives 0, j = 1 gives 122/47 = 2, and j = 47 gives 4676/47 = 99, so the first and last
    // values are always kept.
    sample[j] = values[(last / 2 + j * (n - 1)) / last];
  }
  return sample;
}

float aggression_grid_regularity(std::span<const uint64_t> beats) {
  const std::optional<float> cv = interval_variation(beats);
  // When interval_variation gives no value the regularity is 0, and a variation of 1 or more also
  // clamps to 0.
  return cv ? clamp01(1.0f - *cv) : 0.0f;
}

float aggression_interval_cv(std::span<const float> frames) {
  return interval_variation(frames).value_or(0.0f);
}

std::array<float, 4> aggression_window_summaries(
    std::span<const float> crest_db, std::span<const float> hf_ratio,
    std::span<const float> hf_flatness,
    std::span<const float> peak_concentration,
    std::span<const float> onsets, uint32_t sr) {
  // All series are cut to the shortest one, so each window reads the same frames from each of
  // them.
  const size_t len =
      std::min({crest_db.size(), hf_ratio.size(), hf_flatness.size(),
                peak_concentration.size(), onsets.size()});
  if (len == 0) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float rate = static_cast<float>(sr);
  // For example, at sr 22050 the width is round(20·22050/512) = 861 frames and the hop is 430. A
  // series of 2000 frames then has last = 1139 and windows starting at 0, 430, 860 and 1139.
  const size_t width = std::max<size_t>(
      1, static_cast<size_t>(std::round(kWindowSeconds * rate / kHop)));
  const size_t hop = std::max<size_t>(1, width / 2);
  // When the series is no longer than a window, there is a single window starting at 0 that covers
  // all of it.
  const size_t last = len > width ? len - width : 0;
  std::vector<size_t> starts;
  for (size_t s = 0; s <= last; s += hop) starts.push_back(s);
  // The final start is added so the last frames are always covered. starts is never empty, because
  // the loop pushes 0 first.
  if (starts.back() != last) starts.push_back(last);

  std::vector<float> attack, harshness, product;
  for (const size_t s : starts) {
    const size_t end = std::min(len, s + width);
    const auto part = [&](std::span<const float> v) {
      return v.subspan(s, end - s);
    };
    const std::span<const float> window_onsets = part(onsets);
    const float onset_median = median(window_onsets);
    // This is the same strong-onset rule as for the whole track, applied to the window's own
    // median.
    const float strong_level =
        std::max(onset_median + kStrongOnsetMargin, kStrongOnsetFloor);
    const float strong = static_cast<float>(
        std::count_if(window_onsets.begin(), window_onsets.end(),
                      [&](float v) { return v >= strong_level; }));
    const float seconds = static_cast<float>(end - s) * kHop / rate;
    // Attack averages three terms in [0, 1]: half the median onset level, strong onsets per second
    // over 15, and a low crest factor, where a median crest of 20 dB or more gives 0.
    const float a =
        (clamp01(0.5f * onset_median) +
         std::min(1.0f, strong / std::max(seconds, kMinWindowSeconds) / 15.0f) +
         (1.0f - clamp01(median(part(crest_db)) / 20.0f))) /
        3.0f;
    // Harshness averages three terms in [0, 1]: the high-band ratio over 0.35, the high-band
    // flatness, and one minus the peak concentration.
    const float b = (clamp01(median(part(hf_ratio)) / 0.35f) +
                     clamp01(median(part(hf_flatness))) +
                     (1.0f - clamp01(median(part(peak_concentration))))) /
                    3.0f;
    attack.push_back(a);
    harshness.push_back(b);
    product.push_back(a * b);
  }
  // The third summary is the share of windows that are hot, out of all windows scored.
  const float hot = static_cast<float>(std::count_if(
      product.begin(), product.end(), [](float c) { return c >= kHotProduct; }));
  return {top_two_mean(attack), top_two_mean(harshness),
          hot / static_cast<float>(product.size()), top_two_mean(product)};
}

AggressionEvidence summarise_evidence(const EvidenceInputs& in) {
  AggressionEvidence e{};
  const Quantiles crest(in.crest_db);
  e[kCrestMedian] = crest.median();
  e[kCrestP90] = crest.p90();
  // Roughness is thinned to at most 48 evenly spaced values before its quantiles are taken.
  const std::vector<float> roughness = aggression_evenly_sample(in.roughness);
  const Quantiles rough(roughness);
  e[kRoughnessMedian] = rough.median();
  e[kRoughnessP90] = rough.p90();
  e[kMfcc0Mean] = in.mfcc0_mean;
  e[kMfcc2Mean] = in.mfcc2_mean;
  // The band spreads fill consecutive slots from kBandSpreadMean0 on, one per band.
  for (size_t b = 0; b < in.band_spread_mean.size(); ++b) {
    e[kBandSpreadMean0 + b] = in.band_spread_mean[b];
  }
  e[kCentroidMean] = in.centroid_mean;
  e[kSpreadMean] = in.spread_mean;
  e[kTempo] = in.tempo;
  e[kOnsetRate] = in.onset_rate;
  e[kDanceability] = in.danceability;
  e[kGridRegularity] = in.grid_regularity;
  e[kRmsRangeDb] = in.rms_range_db;
  e[kEnergy] = in.energy;

  // The onset envelope relative to its 90th percentile.
  const float scale = std::max(Quantiles(in.onset_envelope).p90(), kTiny);
  // The scale is floored at kTiny, so a silent envelope still divides safely. Each value is
  // clamped to [0, 4]; for example, with a 90th percentile of 2, a value of 10 becomes 5 and is
  // capped at 4.
  std::vector<float> onsets(in.onset_envelope.size());
  for (size_t i = 0; i < onsets.size(); ++i) {
    onsets[i] = std::min(std::max(in.onset_envelope[i] / scale, 0.0f),
                         kOnsetCap);
  }
  const Quantiles onset_levels(onsets);
  e[kOnsetMedian] = onset_levels.median();
  e[kOnsetP90] = onset_levels.p90();
  const float strong_level =
      std::max(e[kOnsetMedian] + kStrongOnsetMargin, kStrongOnsetFloor);
  std::vector<float> strong;
  for (size_t i = 0; i < onsets.size(); ++i) {
    if (onsets[i] >= strong_level) strong.push_back(static_cast<float>(i));
  }
  // The count of strong frames is turned into strong onsets per second of the track.
  e[kStrongOnsetRate] = static_cast<float>(strong.size()) / in.duration_sec;
  // strong holds frame indices as floats, so the variation measures the spacing of strong onsets
  // in frames.
  e[kStrongOnsetCv] = aggression_interval_cv(strong);

  // Relative rises of the high-band power from frame to frame.
  std::vector<float> rise;
  // Each rise is taken relative to the later value, so non-negative powers give rises in [0, 1].
  // For example, a power going from 1 to 4 rises by 3/4 = 0.75, and a falling power gives 0.
  for (size_t i = 0; i + 1 < in.hf_power.size(); ++i) {
    const float next = in.hf_power[i + 1];
    rise.push_back(std::max(next - in.hf_power[i], 0.0f) /
                   std::max(next, kTiny));
  }
  e[kHfRiseP90] = Quantiles(rise).p90();

  const Quantiles hf_ratio(in.hf_ratio);
  e[kHfRatioMedian] = hf_ratio.median();
  e[kHfRatioP90] = hf_ratio.p90();
  e[kHfFlatnessMedian] = median(in.hf_flatness);
  e[kPeakConcentrationMedian] = median(in.peak_concentration);

  const Quantiles rms(in.rms);
  const float rms_p90 = rms.p90();
  // The 10th percentile is floored before dividing, so a near-silent quiet end cannot make the
  // ratio infinite.
  const float rms_p10 = std::max(rms(0.1f), kTiny);
  e[kRmsRatio] = rms_p90 / rms_p10;

  // Frames count as active when their RMS reaches a tenth of the floored 90th percentile.
  const float loud = kActiveRmsShare * std::max(rms_p90, kTiny);
  const float active = static_cast<float>(std::count_if(
      in.rms.begin(), in.rms.end(), [&](float v) { return v >= loud; }));
  float energy = 0.0f;
  for (const float v : in.signal) energy += v * v;
  const float signal_rms =
      std::sqrt(energy / static_cast<float>(std::max<size_t>(in.signal.size(), 1)));
  // Activity stays 0 for an inaudible signal or an empty RMS series. Otherwise it is a blend of
  // low flatness and peak concentration, scaled by the share of active frames.
  if (signal_rms > kAudibleRms && !in.rms.empty()) {
    e[kActivity] =
        ((1.0f - e[kHfFlatnessMedian]) * 0.5f +
         e[kPeakConcentrationMedian] * 0.5f) *
        active / static_cast<float>(in.rms.size());
  }

  // The windows use the scaled and capped onsets, and the module's own sample rate rather than a
  // rate passed in.
  const std::array<float, 4> windows = aggression_window_summaries(
      in.crest_db, in.hf_ratio, in.hf_flatness, in.peak_concentration, onsets,
      kAggressionSampleRate);
  // The four summaries fill consecutive slots from kWindowAttackTop, in the order: attack top,
  // harshness top, hot share, product top.
  for (size_t k = 0; k < windows.size(); ++k) e[kWindowAttackTop + k] = windows[k];
  return e;
}

}  // namespace kivolt
