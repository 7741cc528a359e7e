// Wrapper of audio loading, which returns the samples with their rate. The
// other audio functions but resample (resample.h) are bound to the library
// directly.
#pragma once

#include <cstdint>
#include <string>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* load(const std::string& path, uint32_t sr, bool mono, float offset,
               float duration);

}  // namespace kivolt::py::wrappers
