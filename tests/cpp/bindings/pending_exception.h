// Test helper: the pending Python exception as "{class name}: {message}",
// cleared; empty when none is set.
#pragma once

#include <string>

#include "bindings/frame/py_ref.h"

namespace kivolt::py {

inline std::string take_exception() {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  if (type == nullptr) return "";
  PyErr_NormalizeException(&type, &value, &traceback);
  PyRef type_ref(type), value_ref(value), traceback_ref(traceback);
  PyRef text(PyObject_Str(value));
  const char* message = text ? PyUnicode_AsUTF8(text.get()) : nullptr;
  PyErr_Clear();
  return std::string(reinterpret_cast<PyTypeObject*>(type)->tp_name) + ": " +
         (message ? message : "?");
}

}  // namespace kivolt::py
