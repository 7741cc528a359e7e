/*
 * Checks the constant-Q parameters and returns the grid (fmin, alpha) that the forward and inverse
 * transforms share, along with bound checks for hop lengths and buffer sizes. make_cq_grid tests
 * bins_per_octave, then fmin, then filter_scale, and only then sizes the lowest band's kernel, so
 * the error names the first bad parameter.
 */
#include "core/cqt/grid.h"

#include <cmath>
#include <string>

#include "core/cqt/kernels.h"

namespace kivolt {

Result<CqGrid> make_cq_grid(std::optional<float> fmin,
                            uint64_t bins_per_octave, float filter_scale,
                            float sr) {
  if (bins_per_octave == 0) {
    return KivoltError::invalid_parameter("bins_per_octave", "must be > 0");
  }
  const float lowest = fmin.value_or(kDefaultCqtFmin);
  // Written as a negation so that NaN fails the test along with zero and negative values.
  if (!(lowest > 0.0f) || std::isinf(lowest)) {
    return KivoltError::invalid_parameter("fmin", "must be finite and > 0");
  }
  // A NaN or non-positive scale leaves every band without kernel, which the
  // transforms handle; an infinite one would ask for endless kernels.
  if (std::isinf(filter_scale)) {
    return KivoltError::invalid_parameter("filter_scale", "must be finite");
  }
  CqGrid grid;
  grid.fmin = lowest;
  grid.alpha = cq_alpha(bins_per_octave);
  // The lowest band has the longest kernel; gamma only shortens kernels.
  const double longest =
      static_cast<double>(filter_scale / grid.alpha) * sr / lowest;
  // With the default fmin, 12 bins per octave, filter_scale 1 and sr 22050, alpha is about 0.0595
  // and longest is about 11 300 samples, far below the limit.
  if (longest > static_cast<double>(kMaxCqKernelSamples)) {
    return KivoltError::invalid_parameter(
        "fmin", "gives kernels longer than " +
                    std::to_string(kMaxCqKernelSamples) +
                    " samples at this sr, bins_per_octave and filter_scale");
  }
  return grid;
}

Status check_cq_hop(const char* param, uint64_t hop_length) {
  if (hop_length > kMaxCqHopLength) {
    return KivoltError::invalid_parameter(
        param, "must be at most " + std::to_string(kMaxCqHopLength));
  }
  return ok_status();
}

Status check_cq_buffer(const char* param, uint64_t rows, uint64_t cols) {
  uint64_t values = 0;
  // The product is checked for 64-bit wraparound before it is compared with the limit.
  if (__builtin_mul_overflow(rows, cols, &values) ||
      values > kMaxCqBufferValues) {
    return KivoltError::invalid_parameter(
        param, "needs " + std::to_string(rows) + " x " + std::to_string(cols) +
                   " values, more than " + std::to_string(kMaxCqBufferValues));
  }
  return ok_status();
}

}  // namespace kivolt
