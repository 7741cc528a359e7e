/*
 * Forwards the pitch conversions to the library, substituting kDefaultA4Hz for an empty a4 before
 * the call, so the library always gets a concrete reference pitch. The result becomes a Python
 * object through to_python.
 */
#include "core/convert.h"

#include "bindings/core/convert.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {

PyObject* hz_to_midi(float freq, std::optional<float> a4) {
  return to_python(kivolt::hz_to_midi(freq, a4.value_or(kDefaultA4Hz)));
}

PyObject* midi_to_hz(float midi, std::optional<float> a4) {
  return to_python(kivolt::midi_to_hz(midi, a4.value_or(kDefaultA4Hz)));
}

// tuning and bins_per_octave pass through unchanged; only a4 gets a default.
PyObject* hz_to_octs(float freq, float tuning, uint64_t bins_per_octave,
                     std::optional<float> a4) {
  return to_python(kivolt::hz_to_octs(freq, tuning, bins_per_octave,
                                      a4.value_or(kDefaultA4Hz)));
}

PyObject* octs_to_hz(float octs, float tuning, uint64_t bins_per_octave,
                     std::optional<float> a4) {
  return to_python(kivolt::octs_to_hz(octs, tuning, bins_per_octave,
                                      a4.value_or(kDefaultA4Hz)));
}

}  // namespace kivolt::py::wrappers
