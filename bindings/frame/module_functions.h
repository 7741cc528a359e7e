// The execution step the package's secondary extension modules share: their
// functions added to the module and listed in its __all__.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <span>

namespace kivolt::py {

// Makes sure of the internal-fault class, then adds a function per
// definition (which must outlive the module) to `module` and names them in
// its __all__. 0, or -1 with an exception set; a C++ exception becomes the
// internal fault.
int add_module_functions(PyObject* module, std::span<const PyMethodDef> definitions);

}  // namespace kivolt::py
