/*
 * Raises Python exceptions for library failures: raise_failure sends a KivoltError to raise_error,
 * which picks a built-in class from its python_class(), and sends anything else to
 * raise_internal_fault, which uses a BaseException subclass created on first need. Each path
 * returns null with an exception set, including when building the message text itself fails.
 */
#include "bindings/error/kivolt_error.h"

#include <string>

namespace kivolt::py {
namespace {

// Created once per process with the interpreter lock held and never freed:
// every module object of the process raises the same class.
PyObject* g_internal_fault_class = nullptr;

PyObject* exception_class(PyErrorClass c) {
  switch (c) {
    case PyErrorClass::kOSError:
      return PyExc_OSError;
    case PyErrorClass::kNotImplementedError:
      return PyExc_NotImplementedError;
    case PyErrorClass::kValueError:
      return PyExc_ValueError;
    case PyErrorClass::kRuntimeError:
      return PyExc_RuntimeError;
  }
  // Reached only for a value outside the four enumerators, which falls back to RuntimeError.
  return PyExc_RuntimeError;
}

}  // namespace

PyObject* raise_error(const KivoltError& error) {
  const std::string message = error.message();
  PyObject* text =
      PyUnicode_DecodeUTF8(message.data(), message.size(), "replace");
  if (text == nullptr) return nullptr;
  PyErr_SetObject(exception_class(error.python_class()), text);
  Py_DECREF(text);
  return nullptr;
}

bool ensure_internal_fault_class() {
  // Later calls return at once, so raising paths may call this every time.
  if (g_internal_fault_class != nullptr) return true;
  g_internal_fault_class = PyErr_NewExceptionWithDoc(
      "_kivolt.InternalFault",
      "An unexpected failure inside the native library. The call was "
      "abandoned; the interpreter and the module stay usable.",
      PyExc_BaseException, nullptr);
  return g_internal_fault_class != nullptr;
}

PyObject* internal_fault_class() { return g_internal_fault_class; }

PyObject* raise_internal_fault(std::string_view message) {
  if (!ensure_internal_fault_class()) return nullptr;
  PyObject* text =
      PyUnicode_DecodeUTF8(message.data(), message.size(), "replace");
  if (text == nullptr) return nullptr;
  PyErr_SetObject(g_internal_fault_class, text);
  Py_DECREF(text);
  return nullptr;
}

PyObject* raise_failure(const Failure& failure) {
  if (const auto* error = std::get_if<KivoltError>(&failure.v)) {
    return raise_error(*error);
  }
  return raise_internal_fault(std::get<InternalFault>(failure.v).message);
}

}  // namespace kivolt::py
