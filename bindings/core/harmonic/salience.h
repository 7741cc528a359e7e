// Wrapper of harmonic salience, whose `fill_value` is converted (it must be
// a real) but has no effect on the result.
#pragma once

#include <optional>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "util/matrix.h"

namespace kivolt::py::wrappers {

PyObject* salience(MatrixView<float> s, std::span<const float> freqs,
                   std::span<const float> harmonics,
                   std::optional<std::span<const float>> weights,
                   float fill_value);

}  // namespace kivolt::py::wrappers
