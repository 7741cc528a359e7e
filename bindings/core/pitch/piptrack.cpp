#include "core/pitch/piptrack.h"

#include "bindings/core/pitch/piptrack.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* piptrack(std::span<const float> y, uint32_t sr, size_t n_fft,
                   std::optional<size_t> hop_length) {
  return convert_result(kivolt::piptrack(y, sr, n_fft, hop_length),
                        [](const PitchPeaks& peaks) -> PyObject* {
                          PyRef pitches(new_array(peaks.pitches));
                          if (!pitches) return nullptr;
                          PyRef magnitudes(new_array(peaks.magnitudes));
                          if (!magnitudes) return nullptr;
                          return PyTuple_Pack(2, pitches.get(), magnitudes.get());
                        });
}

}  // namespace kivolt::py::wrappers
