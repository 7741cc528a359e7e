// Wrapper of onset strength by a named method, whose name is checked here.
// Onset strength and onset detection are bound to the library directly.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* onset_strength_method(std::span<const float> y, uint32_t sr,
                                size_t hop_length, const std::string& method);

}  // namespace kivolt::py::wrappers
