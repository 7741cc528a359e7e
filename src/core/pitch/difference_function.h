// The cumulative mean normalised difference function of YIN (de Cheveigné
// and Kawahara, 2002) and the parabolic refinement of a trough, the two
// per-frame steps that yin and pyin share.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kivolt {

// A frame of `length` samples that is zero except for `samples`, which start
// at `offset` (offset + samples.size() <= length). A frame that reaches into
// the padding of a centred signal is read this way, so its zeros are never
// stored and never visited.
struct ZeroPaddedFrame {
  size_t length = 0;
  size_t offset = 0;
  std::span<const float> samples;
};

// cmnd[0..max_period]: cmnd[0] = 1 and, for lag τ >= 1, d(τ)·τ / (d(1) + … +
// d(τ)) (1 where that running sum is 0), d(τ) being Σ_j (x[j] − x[j+τ])² over
// the frame, summed in increasing j in float32. Lags beyond the frame have
// d(τ) = 0.
std::vector<float> cumulative_mean_normalized_difference(
    const ZeroPaddedFrame& frame, size_t max_period);
std::vector<float> cumulative_mean_normalized_difference(
    std::span<const float> frame, size_t max_period);

// The abscissa of the vertex of the parabola through values[index − 1 ..
// index + 1]; `index` itself at either end or when the three points lie on a
// line (|2(a − 2b + c)| < 1e-15).
float parabolic_interpolation(std::span<const float> values, size_t index);

}  // namespace kivolt
