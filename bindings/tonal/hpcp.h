// The wrapper of the pitch-class profile of a spectrogram, whose peak limits
// arrive as separate arguments.
#pragma once

#include <cstdint>
#include <span>

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "util/matrix.h"

namespace kivolt::py::wrappers {

PyObject* hpcp(MatrixView<float> power_spec, std::span<const float> freqs,
               uint64_t n_harmonics, float min_freq, float max_freq,
               float peak_threshold, uint64_t max_peaks);

}  // namespace kivolt::py::wrappers
