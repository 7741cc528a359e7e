// Wrapper of fingerprint matching.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace kivolt::py::wrappers {

// Each argument is a base64 fingerprint str or a mapping holding one under
// "fingerprint".
PyObject* fingerprint_match(PyObject* a, PyObject* b);

}  // namespace kivolt::py::wrappers
