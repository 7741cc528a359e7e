// The one include of NumPy's C API for the binding tree. The API table is
// imported once, by the module's execution step (the file that defines
// KIVOLT_IMPORT_NUMPY before including this header).
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#define PY_ARRAY_UNIQUE_SYMBOL kivolt_numpy_api
#ifndef KIVOLT_IMPORT_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>
#include <numpy/arrayscalars.h>
