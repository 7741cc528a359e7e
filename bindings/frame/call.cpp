#include "bindings/frame/call.h"

#include <exception>
#include <new>
#include <string>

#include "bindings/error/kivolt_error.h"

namespace kivolt::py {

PyObject* call_wrapper(const Signature& signature, Wrapper wrapper,
                       PyObject* const* args, Py_ssize_t nargs,
                       PyObject* kwnames) {
  try {
    Args frame(signature);
    if (!frame.bind(args, nargs, kwnames)) return nullptr;
    PyObject* result = wrapper(frame);
    if (result == nullptr && !PyErr_Occurred()) {
      return raise_internal_fault(signature.function_name +
                                  "() failed without an exception");
    }
    if (result != nullptr && PyErr_Occurred()) {
      Py_DECREF(result);
      PyErr_Clear();
      return raise_internal_fault(signature.function_name +
                                  "() returned a result with an exception set");
    }
    if (result != nullptr &&
        frame.converted() != signature.parameters.size()) {
      Py_DECREF(result);
      return raise_internal_fault(
          signature.function_name + "() converted " +
          std::to_string(frame.converted()) + " of its " +
          std::to_string(signature.parameters.size()) + " parameters");
    }
    return result;
  } catch (const std::bad_alloc&) {
    // An argument that passed the size checks can still ask for more than
    // the process may allocate right now; that is the caller's to handle,
    // like any MemoryError, not an internal fault.
    PyErr_Clear();
    return PyErr_NoMemory();
  } catch (const std::exception& e) {
    PyErr_Clear();
    return raise_internal_fault(e.what());
  } catch (...) {
    PyErr_Clear();
    return raise_internal_fault("unknown internal error");
  }
}

}  // namespace kivolt::py
