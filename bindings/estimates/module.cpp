// Creation of `kivolt._estimates`, the package's second extension module:
// the key and chord estimates that go beyond the record's own, kept apart
// so that `_kivolt`'s function table stays as it is. Its functions go
// through the same call frame and conversions as `_kivolt`'s.
#define KIVOLT_IMPORT_NUMPY
#include "bindings/frame/numpy.h"

#include <array>
#include <string>
#include <vector>

#include "bindings/estimates/tonal_estimates.h"
#include "bindings/frame/bind.h"
#include "bindings/frame/module_functions.h"
#include "bindings/module/function_docs.h"

namespace kivolt::py {
namespace {

// A function of the module: its signature text and its wrapper; its
// docstring text is its entry in docs/api.
struct EstimateRow {
  const char* signature;
  Binding binding;
};

constexpr EstimateRow kRows[] = {
    {"estimate_key(y, *, sr=22050)", bind<wrappers::estimate_key>},
    {"estimate_chords(y, *, sr=22050, beats=None)",
     bind<wrappers::estimate_chords>},
};
constexpr size_t kRowCount = std::size(kRows);
static_assert(fits_signature(kRows[0].signature, kRows[0].binding));
static_assert(fits_signature(kRows[1].signature, kRows[1].binding));
static_assert(is_documented(kRows[0].signature));
static_assert(is_documented(kRows[1].signature));

struct Table {
  std::vector<Signature> signatures;
  std::vector<std::string> docstrings;
  std::vector<PyMethodDef> definitions;
};

const Table& table();

template <size_t I>
PyObject* fast_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                     PyObject* kwnames) {
  return call_wrapper(table().signatures[I], kRows[I].binding.wrapper, args,
                      nargs, kwnames);
}

using FastEntry = PyObject* (*)(PyObject*, PyObject* const*, Py_ssize_t,
                                PyObject*);
constexpr std::array<FastEntry, kRowCount> kEntries = {&fast_entry<0>,
                                                       &fast_entry<1>};

Table build_table() {
  Table t;
  t.signatures.reserve(kRowCount);
  t.docstrings.reserve(kRowCount);
  for (size_t i = 0; i < kRowCount; ++i) {
    const Signature& sig =
        t.signatures.emplace_back(parse_signature(kRows[i].signature));
    // CPython reads __text_signature__ from the part before "--".
    const std::string& doc = t.docstrings.emplace_back(
        std::string(kRows[i].signature) + "\n--\n\n" +
        std::string(documentation_of(kRows[i].signature)));
    PyMethodDef def{};
    def.ml_name = sig.function_name.c_str();
    def.ml_doc = doc.c_str();
    def.ml_meth = reinterpret_cast<PyCFunction>(
        reinterpret_cast<void (*)()>(kEntries[i]));
    def.ml_flags = METH_FASTCALL | METH_KEYWORDS;
    t.definitions.push_back(def);
  }
  return t;
}

const Table& table() {
  static const Table t = build_table();
  return t;
}

int execute_module(PyObject* module) {
  if (_import_array() < 0) return -1;
  return add_module_functions(module, table().definitions);
}

PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&execute_module)},
    {0, nullptr},
};

PyModuleDef kModuleDefinition = {
    PyModuleDef_HEAD_INIT,
    "kivolt._estimates",
    "Key and chord estimates beyond the record's own.",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace kivolt::py

PyMODINIT_FUNC PyInit__estimates() {
  return PyModuleDef_Init(&kivolt::py::kModuleDefinition);
}
