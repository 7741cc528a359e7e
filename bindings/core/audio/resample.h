// Wrapper of resample, which writes the converted signal straight into the
// array it returns.
#pragma once

#include <cstdint>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* resample(std::span<const float> y, uint32_t orig_sr,
                   uint32_t target_sr);

}  // namespace kivolt::py::wrappers
