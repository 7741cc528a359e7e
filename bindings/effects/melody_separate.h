// Wrapper of melody_separate: the two signals become a tuple of arrays.
#pragma once

#include <cstdint>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// (melody, accompaniment), float32 arrays of len(y) samples.
PyObject* melody_separate(std::span<const float> y, uint32_t sr, float fmin,
                          float fmax, size_t n_harmonics, size_t n_fft,
                          size_t hop_length);

}  // namespace kivolt::py::wrappers
