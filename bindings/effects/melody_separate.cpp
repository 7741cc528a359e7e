/*
 * Separates a signal into melody and accompaniment through the effects library and returns both as
 * a tuple of new arrays. A library failure is forwarded by convert_result.
 */
#include "effects/melody_separate.h"

#include "bindings/effects/melody_separate.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* melody_separate(std::span<const float> y, uint32_t sr, float fmin,
                          float fmax, size_t n_harmonics, size_t n_fft,
                          size_t hop_length) {
  return convert_result(
      effects::melody_separate(y, sr, fmin, fmax, n_harmonics, n_fft,
                               hop_length),
      [](const effects::MelodySplit& parts) -> PyObject* {
        PyRef melody(new_array(parts.melody));
        // Returning after the first failed conversion leaves the accompaniment unconverted.
        if (!melody) return nullptr;
        PyRef accompaniment(new_array(parts.accompaniment));
        if (!accompaniment) return nullptr;
        return PyTuple_Pack(2, melody.get(), accompaniment.get());
      });
}

}  // namespace kivolt::py::wrappers
