/*
 * Forwards the tuning estimators to the library without the resolution argument. The single result
 * is converted, or a failure forwarded, through convert_result and as_python.
 */
#include "core/pitch/tuning.h"

#include "bindings/core/pitch/tuning.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* pitch_tuning(std::vector<float> pitches,
                       std::optional<double> /*resolution*/,
                       std::optional<uint64_t> bins_per_octave) {
  return convert_result(kivolt::pitch_tuning(pitches, bins_per_octave),
                        as_python);
}

PyObject* estimate_tuning(std::optional<std::span<const float>> y, uint32_t sr,
                          std::optional<size_t> n_fft,
                          std::optional<double> /*resolution*/,
                          std::optional<uint64_t> bins_per_octave) {
  // y, n_fft and bins_per_octave stay optional into the library call.
  return convert_result(kivolt::estimate_tuning(y, sr, n_fft, bins_per_octave),
                        as_python);
}

}  // namespace kivolt::py::wrappers
