/*
 * Converts between note names and frequencies, substituting kDefaultA4Hz for an empty a4.
 */
#include "core/notation/notes.h"

#include "bindings/core/notation/notes.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"
#include "core/convert.h"

namespace kivolt::py::wrappers {

PyObject* note_to_hz(std::string_view note, std::optional<float> a4) {
  // Parsing a note name can fail, so only this direction goes through convert_result; hz_to_note
  // is converted directly.
  return convert_result(kivolt::note_to_hz(note, a4.value_or(kDefaultA4Hz)),
                        as_python);
}

PyObject* hz_to_note(float freq, std::optional<float> a4) {
  return to_python(kivolt::hz_to_note(freq, a4.value_or(kDefaultA4Hz)));
}

}  // namespace kivolt::py::wrappers
