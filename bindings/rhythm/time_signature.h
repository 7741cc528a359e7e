// The wrapper of time-signature detection, whose result is a tuple.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include "util/matrix.h"

namespace kivolt::py::wrappers {

// (label, confidence).
PyObject* detect_time_signature(MatrixView<float> metrogram);

}  // namespace kivolt::py::wrappers
