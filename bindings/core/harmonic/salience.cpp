/*
 * Computes harmonic salience over a spectrogram view and returns it as a new array, forwarding any
 * library failure through convert_result.
 */
#include "core/harmonic/salience.h"

#include "bindings/core/harmonic/salience.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* salience(MatrixView<float> s, std::span<const float> freqs,
                   std::span<const float> harmonics,
                   std::optional<std::span<const float>> weights,
                   float /*fill_value*/) {
  // weights stays optional all the way into the library call.
  return convert_result(kivolt::salience(s, freqs, harmonics, weights),
                        as_array);
}

}  // namespace kivolt::py::wrappers
