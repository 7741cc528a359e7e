// The boundary of every wrapper: binds the call, runs the wrapper, and makes
// sure nothing but a Python exception leaves it. A C++ exception, a wrapper
// that breaks the "null exactly when an exception is set" rule, or one that
// succeeds without converting every parameter of its signature becomes the
// internal-fault exception, so the interpreter stays usable and no argument
// is silently ignored.
#pragma once

#include "bindings/frame/args.h"

namespace kivolt::py {

// A wrapper converts its arguments through `args`, calls the library and
// converts the result; it returns a new reference or null with an exception.
using Wrapper = PyObject* (*)(Args& args);

PyObject* call_wrapper(const Signature& signature, Wrapper wrapper,
                       PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames);

}  // namespace kivolt::py
