// Loudness of a mono signal after ITU-R BS.1770: the ungated K-weighted
// loudness of the whole signal, the 4x-oversampled true peak, and the
// windowed measures (short-term curve, momentary maximum, loudness range
// after EBU Tech 3342).
//
// None of these fails: empty input and silence give -70 dB floors, an empty
// curve and a zero range. Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kivolt {

// The loudness floor, in LUFS or dB.
inline constexpr float kLoudnessFloorDb = -70.0f;

struct LoudnessMetrics {
  // The whole signal's, as loudness_lufs gives it, from the same pass of
  // the K-weighting as the windows.
  float loudness_lufs = kLoudnessFloorDb;
  std::vector<float> loudness_curve;  // LUFS per 3 s window, 1 s hop
  float loudness_momentary_max_db = kLoudnessFloorDb;  // 400 ms, 100 ms hop
  float loudness_range_lu = 0.0f;
};

// K-weighted mean-square loudness of the whole signal in LUFS (no gating).
float loudness_lufs(std::span<const float> y, uint32_t sr);

// True peak in dBFS: the largest magnitude of the signal oversampled 4x.
float true_peak_db(std::span<const float> y);

LoudnessMetrics loudness_metrics(std::span<const float> y, uint32_t sr);

// Loudness range in LU of short-term loudness values: spread between the
// 10th and 95th percentiles after the absolute and relative gates.
float loudness_range_lu(std::span<const float> short_term);

}  // namespace kivolt
