// Wrappers of the tuning estimators: `resolution` is accepted (and converted
// like any real) but has no effect.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

PyObject* pitch_tuning(std::vector<float> pitches,
                       std::optional<double> resolution,
                       std::optional<uint64_t> bins_per_octave);
PyObject* estimate_tuning(std::optional<std::span<const float>> y, uint32_t sr,
                          std::optional<size_t> n_fft,
                          std::optional<double> resolution,
                          std::optional<uint64_t> bins_per_octave);

}  // namespace kivolt::py::wrappers
