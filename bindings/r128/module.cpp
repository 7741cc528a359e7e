// Creation of `kivolt._r128`, the package's third extension module: the EBU
// R128 loudness of files, kept apart so that `_kivolt`'s function table
// stays as it is. Its function goes through the same call frame and
// conversions as `_kivolt`'s.
#define KIVOLT_IMPORT_NUMPY
#include "bindings/frame/numpy.h"

#include <exception>
#include <string>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/bind.h"
#include "bindings/frame/py_ref.h"
#include "bindings/r128/file_loudness.h"

namespace kivolt::py {
namespace {

constexpr const char* kSignature = "measure_file(path, *, mono_sr=0)";
constexpr Binding kBinding = bind<wrappers::measure_file>;
static_assert(fits_signature(kSignature, kBinding));
constexpr const char* kDoc =
    "The EBU R128 values of the audio file at `path`, measured on its own\n"
    "channels at its own rate in one decode: integrated loudness (LUFS, None\n"
    "when every block is gated out), loudness range (LU, EBU Tech 3342),\n"
    "true peak (linear, 4x oversampled) and sample peak, with the file's\n"
    "rate and channel count. With `mono_sr`, also its mono mix at that\n"
    "rate as `mono` (the signal `load(path, sr=mono_sr)` gives).";

const Signature& signature() {
  static const Signature s = parse_signature(kSignature);
  return s;
}

PyObject* entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                PyObject* kwnames) {
  return call_wrapper(signature(), kBinding.wrapper, args, nargs, kwnames);
}

const std::string& docstring() {
  // CPython reads __text_signature__ from the part before "--".
  static const std::string doc = std::string(kSignature) + "\n--\n\n" + kDoc;
  return doc;
}

PyMethodDef& definition() {
  static PyMethodDef def{
      "measure_file",
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&entry)),
      METH_FASTCALL | METH_KEYWORDS, docstring().c_str()};
  return def;
}

int execute_module(PyObject* module) {
  try {
    if (_import_array() < 0) return -1;
    if (!ensure_internal_fault_class()) return -1;
    PyRef module_name(PyModule_GetNameObject(module));
    if (!module_name) return -1;
    PyRef function(PyCFunction_NewEx(&definition(), module, module_name.get()));
    PyRef all(Py_BuildValue("[s]", "measure_file"));
    if (!function || !all ||
        PyObject_SetAttrString(module, "measure_file", function.get()) < 0) {
      return -1;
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

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&execute_module)},
    {0, nullptr},
};

PyModuleDef kModuleDefinition = {
    PyModuleDef_HEAD_INIT,
    "kivolt._r128",
    "EBU R128 loudness of audio files.",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace kivolt::py

PyMODINIT_FUNC PyInit__r128() {
  return PyModuleDef_Init(&kivolt::py::kModuleDefinition);
}
