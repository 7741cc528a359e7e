/*
 * Calls the batch progress callback from worker threads, which do not hold the interpreter lock.
 */
#include "bindings/analyze/batch_run.h"

namespace kivolt::py {

void report_progress(PyObject* progress, size_t done, size_t total) {
  // The lock must be taken for the call and released on every path, whether the call succeeds or
  // fails.
  const PyGILState_STATE gil = PyGILState_Ensure();
  PyObject* result = PyObject_CallFunction(progress, "nn",
                                           static_cast<Py_ssize_t>(done),
                                           static_cast<Py_ssize_t>(total));
  if (result == nullptr) PyErr_Clear();
  Py_XDECREF(result);
  PyGILState_Release(gil);
}

}  // namespace kivolt::py
