// Wrappers of the unit conversions whose `a4` reference pitch may be None,
// which stands for the library's default of 440 Hz. The other conversions
// and frequency grids are bound to the library directly.
#pragma once

#include <cstdint>
#include <optional>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* hz_to_midi(float freq, std::optional<float> a4);
PyObject* midi_to_hz(float midi, std::optional<float> a4);
PyObject* hz_to_octs(float freq, float tuning, uint64_t bins_per_octave,
                     std::optional<float> a4);
PyObject* octs_to_hz(float octs, float tuning, uint64_t bins_per_octave,
                     std::optional<float> a4);

}  // namespace kivolt::py::wrappers
