// Wrappers of the svara namers, one per spelling: `abbr` is converted like
// any boolean and then has no effect, the names being always the short ones
// without octave marks.
#pragma once

#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"
#include "core/notation/svara.h"

namespace kivolt::py::wrappers {

template <SvaraStyle kStyle>
PyObject* hz_to_svara(float freq, float sa, bool /*abbr*/) {
  return to_python(kivolt::hz_to_svara(freq, sa, kStyle));
}

template <SvaraStyle kStyle>
PyObject* midi_to_svara(float midi, float sa, bool /*abbr*/) {
  return to_python(kivolt::midi_to_svara(midi, sa, kStyle));
}

template <SvaraStyle kStyle>
PyObject* note_to_svara(std::string_view note, std::string_view sa,
                        bool /*abbr*/) {
  return convert_result(kivolt::note_to_svara(note, sa, kStyle), as_python);
}

}  // namespace kivolt::py::wrappers
