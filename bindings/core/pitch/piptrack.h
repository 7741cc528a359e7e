// Wrapper of piptrack: the peaks become a tuple of two arrays.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// (pitches, magnitudes), both float32 (n_fft/2 + 1, n_frames).
PyObject* piptrack(std::span<const float> y, uint32_t sr, size_t n_fft,
                   std::optional<size_t> hop_length);

}  // namespace kivolt::py::wrappers
