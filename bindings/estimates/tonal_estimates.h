// The wrappers of the key and chord estimates, whose results are a tuple
// and a list of tuples.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// (label, confidence).
PyObject* estimate_key(std::span<const float> y, uint32_t sr);

// [(start_sec, end_sec, label), ...].
PyObject* estimate_chords(std::span<const float> y, uint32_t sr,
                          std::optional<std::span<const uint64_t>> beats);

}  // namespace kivolt::py::wrappers
