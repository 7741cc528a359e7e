/*
 * Estimates one pitch per unpadded frame with YIN. Each frame's cumulative mean normalised
 * difference is scanned over the lags of the checked period range, and the first qualifying trough
 * is refined by parabolic interpolation. yin validates the range and the frame length, then calls
 * frame_pitch independently for each frame.
 */
#include "core/pitch/yin.h"

#include <cmath>
#include <limits>

#include "core/pitch/difference_function.h"
#include "core/pitch/pitch_range.h"
#include "util/utils.h"

namespace kivolt {
namespace {

constexpr float kNoPitch = std::numeric_limits<float>::quiet_NaN();

// The frequency of one frame, or NaN.
float frame_pitch(std::span<const float> frame, const PeriodRange& periods,
                  float rate, float trough_threshold) {
  // A max_period of 0 leaves no lag to scan. last stays below max_period, so cmnd[tau + 1] reads
  // at most lag max_period.
  if (periods.max_period == 0) return kNoPitch;
  const size_t last = periods.max_period - 1;
  if (last < periods.min_period) return kNoPitch;
  const std::vector<float> cmnd =
      cumulative_mean_normalized_difference(frame, periods.max_period);
  float smallest = std::numeric_limits<float>::infinity();
  size_t smallest_at = 0;
  for (size_t tau = periods.min_period; tau <= last; ++tau) {
    if (cmnd[tau] < smallest) {
      smallest = cmnd[tau];
      smallest_at = tau;
    }
    // At tau 0 the trough is compared with itself, so it never passes the strict test.
    const float before = cmnd[tau == 0 ? 0 : tau - 1];
    if (cmnd[tau] < before && cmnd[tau] < trough_threshold &&
        cmnd[tau] <= cmnd[tau + 1]) {
      return rate / parabolic_interpolation(cmnd, tau);
    }
  }
  // When no trough falls below the threshold, the global minimum in range is used unrefined,
  // provided it is below 1.
  if (smallest < 1.0f) return rate / static_cast<float>(smallest_at);
  return kNoPitch;
}

}  // namespace

Result<std::vector<float>> yin(std::span<const float> y, float fmin, float fmax,
                               uint32_t sr, size_t frame_length,
                               std::optional<size_t> hop_length,
                               float trough_threshold) {
  KV_ASSIGN_OR_RETURN(const PeriodRange periods, period_range(sr, fmin, fmax));
  // needed is max_period + 1, held at the largest size_t instead of wrapping to 0.
  if (periods.max_period >= frame_length) {
    const size_t needed = periods.max_period == std::numeric_limits<size_t>::max()
                              ? periods.max_period
                              : periods.max_period + 1;
    return frame_too_short(fmin, needed, frame_length);
  }
  const size_t hop = hop_length.value_or(frame_length / 4);
  KV_ASSIGN_OR_RETURN(const size_t n_frames,
                      frame_count(y.size(), frame_length, hop));
  const float rate = static_cast<float>(sr);
  std::vector<float> f0(n_frames);
  for (size_t t = 0; t < n_frames; ++t) {
    f0[t] = frame_pitch(y.subspan(t * hop, frame_length), periods, rate,
                        trough_threshold);
  }
  return f0;
}

}  // namespace kivolt
