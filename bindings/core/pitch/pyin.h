// Wrapper of pyin: the track becomes a tuple of three arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// (f0 float32, voiced_flag bool, voiced_prob float32).
PyObject* pyin(std::span<const float> y, float fmin, float fmax, uint32_t sr,
               size_t frame_length, std::optional<size_t> hop_length);

}  // namespace kivolt::py::wrappers
