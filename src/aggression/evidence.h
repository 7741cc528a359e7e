// The aggression evidence: 34 whole-track measurements of how forceful,
// harsh, rough and dense a 22050 Hz signal sounds, summarised from its
// per-frame spectral analysis, onset envelope and beats. The rank model
// scores them (score.h).
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace kivolt {

inline constexpr uint32_t kAggressionSampleRate = 22050;
inline constexpr size_t kEvidenceCount = 34;

// E0 ... E33, in this order.
enum Evidence : size_t {
  kCrestMedian, kCrestP90, kRoughnessMedian, kRoughnessP90, kMfcc0Mean,
  kMfcc2Mean, kBandSpreadMean0, kBandSpreadMean1, kBandSpreadMean2,
  kBandSpreadMean3, kBandSpreadMean4, kCentroidMean, kSpreadMean, kTempo,
  kOnsetRate, kDanceability, kGridRegularity, kRmsRangeDb, kEnergy,
  kHfRatioMedian, kHfRatioP90, kHfFlatnessMedian, kHfRiseP90,
  kStrongOnsetRate, kStrongOnsetCv, kOnsetMedian, kOnsetP90, kRmsRatio,
  kPeakConcentrationMedian, kWindowAttackTop, kWindowHarshnessTop,
  kWindowHotFraction, kWindowProductTop, kActivity,
};

using AggressionEvidence = std::array<float, kEvidenceCount>;

// The per-frame series (hop 512 at 22050 Hz, one value per frame) and the
// whole-track values the evidence is summarised from. Means and beat-based
// values are computed by the caller, which may take them from an analysis
// that already has them.
struct EvidenceInputs {
  std::span<const float> rms;
  std::span<const float> crest_db;
  std::span<const float> roughness;
  std::span<const float> hf_ratio;
  std::span<const float> hf_flatness;
  std::span<const float> hf_power;
  std::span<const float> peak_concentration;
  std::span<const float> onset_envelope;  // frames + 2 values
  std::span<const float> signal;          // the unpadded samples
  float duration_sec;
  // E4 ... E18, filled by the caller.
  float mfcc0_mean, mfcc2_mean;
  std::array<float, 5> band_spread_mean;
  float centroid_mean, spread_mean, tempo, onset_rate, danceability,
      grid_regularity, rms_range_db, energy;
};

AggressionEvidence summarise_evidence(const EvidenceInputs& in);

// Sorted ascending in IEEE total order (NaN last).
std::vector<float> aggression_sorted(std::span<const float> values);
// Linear-interpolated quantile at q (clamped to [0, 1]); 0 when empty.
float aggression_quantile(std::span<const float> values, float q);
// At most 48 values spread evenly over `values`, first and last included.
std::vector<float> aggression_evenly_sample(std::span<const float> values);
// 1 - the coefficient of variation of the beat intervals, clamped to
// [0, 1]; 0 for fewer than three beats.
float aggression_grid_regularity(std::span<const uint64_t> beats);
// The coefficient of variation of the intervals between `frames`; 0 for
// fewer than three.
float aggression_interval_cv(std::span<const float> frames);
// Over windows of 20 s every 10 s of the frame series: the attack and the
// harshness of each window and their product; returns the mean of the two
// largest attacks, of the two largest harshnesses, the share of windows whose
// product reaches 0.25 and the mean of the two largest products.
std::array<float, 4> aggression_window_summaries(
    std::span<const float> crest_db, std::span<const float> hf_ratio,
    std::span<const float> hf_flatness,
    std::span<const float> peak_concentration,
    std::span<const float> onsets, uint32_t sr);

}  // namespace kivolt
