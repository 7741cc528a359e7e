// Creation of `kivolt._r128`, the package's third extension module: the EBU
// R128 loudness of files, alone or beside the analysis from the same
// decode, kept apart so that `_kivolt`'s function table stays as it is. Its
// functions go through the same call frame and conversions as `_kivolt`'s.
#define KIVOLT_IMPORT_NUMPY
#include "bindings/frame/numpy.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "bindings/frame/bind.h"
#include "bindings/frame/module_functions.h"
#include "bindings/r128/file_loudness.h"
#include "bindings/r128/loudness_analysis.h"

namespace kivolt::py {
namespace {

// One row per exported function: its Python name, the signature text that is parsed for argument
// binding and shown as the text signature, the typed binding, and the docstring body.
struct R128Function {
  const char* name;
  const char* signature;
  Binding binding;
  const char* doc;
};

constexpr R128Function kFunctions[] = {
    {"measure_file", "measure_file(path, *, mono_sr=0)",
     bind<wrappers::measure_file>,
     "The EBU R128 values of the audio file at `path`, measured on its own\n"
     "channels at its own rate in one decode: integrated loudness (LUFS, None\n"
     "when every block is gated out), loudness range (LU, EBU Tech 3342),\n"
     "true peak (linear, 4x oversampled) and sample peak, with the file's\n"
     "rate and channel count. With `mono_sr`, also its mono mix at that\n"
     "rate as `mono` (the signal `load(path, sr=mono_sr)` gives)."},
    {"analyze_batch_with_loudness",
     R"(analyze_batch_with_loudness(paths, *, sr=22050, mode="compact", features=None, bpm_min=None, bpm_max=None, progress=None, genre_model=None, vocalness_model=None, loudness=True, mono_sr=0, mono_pcm16=False, threads=0))",
     wrappers::analyze_batch_with_loudness,
     "analyze_batch and measure_file of every path from one decode of each\n"
     "file: a list of (entry, measurement) pairs in the order of `paths`,\n"
     "the entry being analyze_batch's (the record with its path, or the\n"
     "error dict) and the measurement measure_file's dict for `mono_sr`\n"
     "(None for a file that failed). Without `loudness` the file is not\n"
     "measured and the dict holds only `mono`. With `mono_pcm16`, `mono`\n"
     "comes as `mono_pcm16` instead: bytes of native 16-bit samples (clipped\n"
     "to [-1, 1], times 32767, rounded half to even), as Chromaprint reads\n"
     "them. The interpreter lock is\n"
     "released while the files decode and are analysed; `progress(done,\n"
     "total)` is called after each file. With `threads`, the analyses\n"
     "use at most that many of the worker pool's threads, the calling one\n"
     "included (0: all of them), so that callers running several batches\n"
     "at once can give each its share of the processors."},
};
// Checked at compile time: every signature text must fit its binding's parameters, so a mismatch
// fails the build instead of a call.
static_assert(std::ranges::all_of(kFunctions, [](const R128Function& f) {
  return fits_signature(f.signature, f.binding);
}));

constexpr size_t kFunctionCount = std::size(kFunctions);

const Signature& signature(size_t i) {
  // The signatures are parsed once, on the first call, and cached in a function-local static,
  // whose initialisation C++ makes thread-safe.
  static const std::array<Signature, kFunctionCount> signatures = [] {
    std::array<Signature, kFunctionCount> parsed;
    for (size_t k = 0; k < kFunctionCount; ++k) {
      parsed[k] = parse_signature(kFunctions[k].signature);
    }
    return parsed;
  }();
  return signatures[i];
}

// PyMethodDef has no slot for per-function data, so each row gets its own instantiation that finds
// its signature and wrapper through the constant index I.
template <size_t I>
PyObject* entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                PyObject* kwnames) {
  return call_wrapper(signature(I), kFunctions[I].binding.wrapper, args, nargs,
                      kwnames);
}

// CPython reads __text_signature__ from the part before "--".
const std::string& docstring(size_t i) {
  // The texts live in static storage, so the c_str pointers handed to PyMethodDef stay valid; for
  // example the first one starts "measure_file(path, *, mono_sr=0)\n--\n\n" followed by its doc.
  static const std::array<std::string, kFunctionCount> docs = [] {
    std::array<std::string, kFunctionCount> texts;
    for (size_t k = 0; k < kFunctionCount; ++k) {
      texts[k] = std::string(kFunctions[k].signature) + "\n--\n\n" +
                 kFunctions[k].doc;
    }
    return texts;
  }();
  return docs[i];
}

template <size_t... I>
std::array<PyMethodDef, kFunctionCount> method_definitions(
    std::index_sequence<I...>) {
  // The pack expansion makes one PyMethodDef per row. The fastcall-with-keywords entry has a
  // different type from PyCFunction, so it is cast through void(*)(), and METH_FASTCALL |
  // METH_KEYWORDS tells CPython how to call it.
  return {PyMethodDef{
      kFunctions[I].name,
      reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(&entry<I>)),
      METH_FASTCALL | METH_KEYWORDS, docstring(I).c_str()}...};
}

std::array<PyMethodDef, kFunctionCount>& definitions() {
  // The array is static so that it lasts for the whole process, as method definitions must for as
  // long as functions made from them exist.
  static std::array<PyMethodDef, kFunctionCount> defs =
      method_definitions(std::make_index_sequence<kFunctionCount>());
  return defs;
}

int execute_module(PyObject* module) {
  // NumPy's C API must be imported before any function builds an array; returning -1 makes module
  // creation fail.
  if (_import_array() < 0) return -1;
  return add_module_functions(module, definitions());
}

// Multi-phase initialisation: CPython runs execute_module on the new module, and the zeroed entry
// ends the slot list.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&execute_module)},
    {0, nullptr},
};

// m_size 0 means the module keeps no per-module state, and the method table is null because the
// functions are added by the exec slot.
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
  // PyModuleDef_Init returns the definition itself; the interpreter then creates the module and
  // runs its exec slot.
  return PyModuleDef_Init(&kivolt::py::kModuleDefinition);
}
