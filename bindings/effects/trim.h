// Wrapper of trim: the kept samples as a new array, with their bounds.
#pragma once

#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// (y[start:end] as a new float32 array, (start, end)).
PyObject* trim(std::span<const float> y, float top_db, size_t frame_length,
               size_t hop_length);

}  // namespace kivolt::py::wrappers
