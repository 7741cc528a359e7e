/*
 * Gathers the separately passed peak limits into a PeakLimits and computes the library's
 * pitch-class profile. The result comes back as an array, or a failure is converted into a Python
 * error.
 */
#include "tonal/hpcp.h"

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"
#include "bindings/tonal/hpcp.h"

namespace kivolt::py::wrappers {

PyObject* hpcp(MatrixView<float> power_spec, std::span<const float> freqs,
               uint64_t n_harmonics, float min_freq, float max_freq,
               float peak_threshold, uint64_t max_peaks) {
  // Only these four fields are set from the arguments; any other member of PeakLimits keeps its
  // default.
  PeakLimits limits;
  limits.max_peaks = max_peaks;
  limits.peak_threshold = peak_threshold;
  limits.min_freq = min_freq;
  limits.max_freq = max_freq;
  return convert_result(kivolt::hpcp(power_spec, freqs, n_harmonics, limits),
                        as_array);
}

}  // namespace kivolt::py::wrappers
