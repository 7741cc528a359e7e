// Wrappers of the note conversions whose `a4` reference pitch may be None,
// which stands for the library's default of 440 Hz. The other note and key
// functions are bound to the library directly.
#pragma once

#include <optional>
#include <string_view>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* note_to_hz(std::string_view note, std::optional<float> a4);
PyObject* hz_to_note(float freq, std::optional<float> a4);

}  // namespace kivolt::py::wrappers
