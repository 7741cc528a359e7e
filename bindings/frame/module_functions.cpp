/*
 * Adds each method definition to the module as a function whose __module__ is the module's name.
 * It then lists all their names in a new __all__ list, which is set only after every function was
 * added.
 */
#include "bindings/frame/module_functions.h"

#include <exception>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/py_ref.h"

namespace kivolt::py {

int add_module_functions(PyObject* module, std::span<const PyMethodDef> definitions) {
  try {
    if (!ensure_internal_fault_class()) return -1;
    PyRef module_name(PyModule_GetNameObject(module));
    PyRef all(PyList_New(0));
    if (!module_name || !all) return -1;
    for (const PyMethodDef& def : definitions) {
      // CPython keeps the pointer and never writes through it.
      PyRef function(PyCFunction_NewEx(const_cast<PyMethodDef*>(&def), module,
                                       module_name.get()));
      PyRef name(PyUnicode_FromString(def.ml_name));
      if (!function || !name ||
          PyObject_SetAttr(module, name.get(), function.get()) < 0 ||
          PyList_Append(all.get(), name.get()) < 0) {
        // On a failure midway, the functions added so far stay on the module and __all__ is not
        // set.
        return -1;
      }
    }
    return PyObject_SetAttrString(module, "__all__", all.get());
  } catch (const std::exception& e) {
    raise_internal_fault(e.what());
    return -1;
  } catch (...) {
    raise_internal_fault("unknown internal error");
    return -1;
  }
}

}  // namespace kivolt::py
