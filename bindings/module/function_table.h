// The exported functions of `_kivolt`: one row per function, in the order of
// first addition, with its Python signature (the text inspect.signature
// shows), whether it belongs to the `core` submodule, its wrapper and its
// docstring text. A row whose wrapper is not written yet is skipped when the
// module is built.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>
#include <string_view>

namespace kivolt::py {

struct ExportedFunction {
  std::string_view name;
  bool in_core;
  // Null while the function has no wrapper; otherwise a definition that lives
  // for the whole process, shared by every module object.
  PyMethodDef* definition;
};

// All rows in table order. Built on first use; read-only afterwards.
std::span<const ExportedFunction> exported_functions();

}  // namespace kivolt::py
