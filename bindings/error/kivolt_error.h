// Turns library failures into Python exceptions: a KivoltError into the
// built-in exception class of its variant, an InternalFault (or any C++
// exception caught at a wrapper's boundary) into the internal-fault exception.
// Every function here sets an exception and returns null, so wrappers can
// `return raise_...(...)`. Call with the interpreter lock held.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string_view>
#include <utility>

#include "error/kivolt_error.h"

namespace kivolt::py {

PyObject* raise_error(const KivoltError& error);

// The internal-fault class: derived directly from BaseException so that
// `except Exception` does not swallow it; created once per process by
// ensure_internal_fault_class() (the module's execution step calls it).
bool ensure_internal_fault_class();
PyObject* internal_fault_class();
PyObject* raise_internal_fault(std::string_view message);

PyObject* raise_failure(const Failure& failure);

// Converts a library result with `to_python(value)`, or raises its failure.
template <typename T, typename ToPython>
PyObject* convert_result(Result<T>&& result, ToPython&& to_python) {
  if (!result.ok()) return raise_failure(std::move(result).failure());
  return to_python(std::move(result).value());
}

}  // namespace kivolt::py
