// Creation of the `_kivolt` module (multi-phase initialisation): the
// execution step adds the constants, functions and submodules in a fixed
// order, every addition going through one operation that also records the
// name in the target's `__all__`.
#define KIVOLT_IMPORT_NUMPY
#include "bindings/frame/numpy.h"

#include <exception>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bindings/error/kivolt_error.h"
#include "bindings/error/raise.h"
#include "bindings/frame/py_ref.h"
#include "bindings/module/function_table.h"

namespace kivolt::py {
namespace {

// Module constants: informational copies that the library never reads back.
struct ConstantRow {
  // Looked up by add_constant under the names the addition steps give.
  std::string_view name;
  // Selects which value field is used; kSimilarityProfiles uses neither and builds a dict from
  // kSimilarityProfiles.
  enum class Kind { kInt, kStr, kSimilarityProfiles } kind;
  long long int_value;
  // Null for integer rows; only kStr rows read it.
  const char* str_value;
};

// The order here does not matter: the addition steps decide when each constant is added.
constexpr ConstantRow kConstants[] = {
    {"__version__", ConstantRow::Kind::kStr, 0, KIVOLT_VERSION},
    {"AGGRESSION_MODEL_VERSION", ConstantRow::Kind::kInt, 3, nullptr},
    {"AGGRESSION_SAMPLE_RATE", ConstantRow::Kind::kInt, 22050, nullptr},
    {"AGGRESSION_EMBEDDING_VERSION", ConstantRow::Kind::kInt, 2, nullptr},
    {"AGGRESSION_MODEL_ID", ConstantRow::Kind::kStr, 0,
     "aggression-rank-v3-sr22050"},
    {"LEGACY_AGGRESSION_MODEL_ID", ConstantRow::Kind::kStr, 0,
     "aggression-logistic-v1"},
    {"SIMILARITY_VERSION", ConstantRow::Kind::kInt, 2, nullptr},
    {"EMBEDDING_DIM", ConstantRow::Kind::kInt, 48, nullptr},
    {"SIMILARITY_PROFILES", ConstantRow::Kind::kSimilarityProfiles, 0,
     nullptr},
};

struct ProfileVersion {
  const char* name;
  long long version;
};
// Becomes SIMILARITY_PROFILES = {"default": 2, "timbre": 1}.
constexpr ProfileVersion kSimilarityProfiles[] = {{"default", 2},
                                                  {"timbre", 1}};

enum class Action {
  kAddConstants,   // the named constants, to _kivolt
  kAddFunctions,   // the named functions, to the target
  kAddSubmodule,   // create the target, add the named functions, attach it
};

enum class Target { kRoot, kCore, kEffects, kFeature, kUtil };

// names lists constants or functions by their exported name. For kAddSubmodule it may be empty,
// which still creates and attaches the submodule.
struct AdditionStep {
  Action action;
  Target target;
  std::vector<std::string_view> names;
};

const char* submodule_name(Target target) {
  switch (target) {
    case Target::kCore:
      return "core";
    case Target::kEffects:
      return "effects";
    case Target::kFeature:
      return "feature";
    case Target::kUtil:
      return "util";
    case Target::kRoot:
      break;
  }
  // Only reached for kRoot, which no submodule step in addition_steps uses.
  return "_kivolt";
}

std::vector<std::string_view> core_functions() {
  // Table order, filtered by in_core; this is the content of the core submodule.
  std::vector<std::string_view> names;
  for (const ExportedFunction& f : exported_functions()) {
    if (f.in_core) names.push_back(f.name);
  }
  return names;
}

// The core functions as they are added to _kivolt a second time: `clicks`
// before `tone` and `chirp`, and `samples_like`, `times_like` right after
// `multi_frequency_weighting`.
std::vector<std::string_view> core_functions_in_root_order() {
  // With the table order tone, chirp, clicks, and later multi_frequency_weighting, key_to_notes,
  // …, samples_like, times_like, this yields clicks, tone, chirp and multi_frequency_weighting,
  // samples_like, times_like, key_to_notes. The three moved names are skipped where they first
  // appear, so each occurs once.
  std::vector<std::string_view> names;
  for (std::string_view name : core_functions()) {
    if (name == "clicks" || name == "samples_like" || name == "times_like") {
      continue;
    }
    if (name == "tone") names.push_back("clicks");
    names.push_back(name);
    if (name == "multi_frequency_weighting") {
      names.push_back("samples_like");
      names.push_back("times_like");
    }
  }
  return names;
}

// Takes head by value, so the result is built and returned without touching the caller's vector.
std::vector<std::string_view> concat(std::vector<std::string_view> head,
                                     std::initializer_list<std::string_view> tail) {
  head.insert(head.end(), tail);
  return head;
}

const std::vector<AdditionStep>& addition_steps() {
  // Built on first call; the step order is the order in which attributes and `__all__` entries
  // appear. A function can appear in several steps, e.g. trim in effects and again in _kivolt, and
  // each addition creates its own function object from the shared definition.
  static const std::vector<AdditionStep> steps = {
      {Action::kAddConstants, Target::kRoot, {"__version__"}},
      {Action::kAddFunctions,
       Target::kRoot,
       {"analyze_file", "analyze_signal", "analyze_batch", "fingerprint_match",
        "augment_analysis", "can_augment", "augment_blocker",
        "feature_dependencies"}},
      {Action::kAddConstants,
       Target::kRoot,
       {"AGGRESSION_MODEL_VERSION", "AGGRESSION_SAMPLE_RATE",
        "AGGRESSION_EMBEDDING_VERSION", "AGGRESSION_MODEL_ID",
        "LEGACY_AGGRESSION_MODEL_ID"}},
      {Action::kAddFunctions,
       Target::kRoot,
       {"aggression_score", "analyze_aggression_file",
        "analyze_aggression_signal", "analyze_aggression_batch", "beat_track",
        "tempo_curve", "tempo_variability"}},
      {Action::kAddSubmodule, Target::kCore, core_functions()},
      {Action::kAddSubmodule,
       Target::kEffects,
       {"trim", "split", "split_with_constraints", "melody_separate"}},
      {Action::kAddSubmodule,
       Target::kFeature,
       {"melspectrogram", "mfcc", "chroma_stft", "spectral_centroid", "rms",
        "metrogram", "detect_time_signature", "tempo"}},
      {Action::kAddFunctions, Target::kRoot, {"mel"}},
      {Action::kAddFunctions,
       Target::kRoot,
       {"onset_detect", "onset_strength", "onset_strength_method"}},
      {Action::kAddConstants,
       Target::kRoot,
       {"SIMILARITY_VERSION", "EMBEDDING_DIM", "SIMILARITY_PROFILES"}},
      {Action::kAddFunctions,
       Target::kRoot,
       {"similarity", "embedding_distance"}},
      {Action::kAddFunctions,
       Target::kRoot,
       {"hpcp", "chords_from_beats", "chords_from_frames", "chord_descriptors",
        "dissonance", "dissonance_from_peaks"}},
      {Action::kAddSubmodule, Target::kUtil, {}},
      {Action::kAddFunctions, Target::kRoot,
       concat(core_functions_in_root_order(),
              {"trim", "split", "split_with_constraints", "melody_separate",
               "onset_detect", "onset_strength", "onset_strength_method",
               "beat_track", "tempo_curve", "tempo_variability", "mel", "hpcp",
               "chords_from_beats", "chords_from_frames", "chord_descriptors",
               "dissonance", "dissonance_from_peaks", "melspectrogram", "mfcc",
               "chroma_stft", "spectral_centroid", "rms"})},
  };
  return steps;
}

// Sets `name` on `target` and appends it to the target's `__all__`, creating
// the list on the first addition. Steals `value`.
bool add_attribute(PyObject* target, std::string_view name, PyObject* value) {
  // Takes ownership first, so value is released on every failure path; a null value means its
  // creation already failed.
  PyRef owned(value);
  if (!owned) return false;
  PyRef key(PyUnicode_FromStringAndSize(name.data(),
                                        static_cast<Py_ssize_t>(name.size())));
  if (!key || PyObject_SetAttr(target, key.get(), owned.get()) < 0) {
    return false;
  }
  PyObject* dict = PyModule_GetDict(target);  // borrowed
  if (dict == nullptr) return false;
  // PyDict_GetItemString returns a borrowed reference, and null both when the key is missing and
  // on a lookup error.
  PyObject* all = PyDict_GetItemString(dict, "__all__");  // borrowed
  if (all == nullptr) {
    // The dict keeps its own reference to the new list, so `all` stays usable after this PyRef
    // releases its reference.
    PyRef list(PyList_New(0));
    if (!list || PyDict_SetItemString(dict, "__all__", list.get()) < 0) {
      return false;
    }
    all = list.get();
    return PyList_Append(all, key.get()) == 0;
  }
  return PyList_Append(all, key.get()) == 0;
}

// Returns a new reference, or null when creation fails.
PyObject* new_constant(const ConstantRow& row) {
  switch (row.kind) {
    case ConstantRow::Kind::kInt:
      return PyLong_FromLongLong(row.int_value);
    case ConstantRow::Kind::kStr:
      return PyUnicode_FromString(row.str_value);
    case ConstantRow::Kind::kSimilarityProfiles: {
      PyRef dict(PyDict_New());
      if (!dict) return nullptr;
      for (const ProfileVersion& p : kSimilarityProfiles) {
        PyRef version(PyLong_FromLongLong(p.version));
        if (!version ||
            PyDict_SetItemString(dict.get(), p.name, version.get()) < 0) {
          // On failure the partly filled dict is released by its PyRef.
          return nullptr;
        }
      }
      // release hands the reference to the caller, which passes it on to add_attribute.
      return dict.release();
    }
  }
  return nullptr;
}

bool add_constant(PyObject* module, std::string_view name) {
  // A linear search; an unknown name is a mistake in addition_steps and raises an internal fault,
  // which aborts module execution.
  for (const ConstantRow& row : kConstants) {
    if (row.name == name) return add_attribute(module, name, new_constant(row));
  }
  raise_internal_fault("unknown module constant " + std::string(name));
  return false;
}

// Functions without a wrapper yet are left out.
bool add_function(PyObject* module, std::string_view name) {
  for (const ExportedFunction& f : exported_functions()) {
    if (f.name != name) continue;
    // A row without a wrapper counts as added, so building the module continues without it.
    if (f.definition == nullptr) return true;
    // The module name becomes the function's `__module__`, and module itself is bound as self.
    PyRef module_name(PyModule_GetNameObject(module));
    if (!module_name) return false;
    return add_attribute(
        module, name,
        PyCFunction_NewEx(f.definition, module, module_name.get()));
  }
  raise_internal_fault("unknown exported function " + std::string(name));
  return false;
}

// Stops at the first failing name and returns false; attributes added before it remain.
bool run_step(PyObject* root, const AdditionStep& step) {
  switch (step.action) {
    case Action::kAddConstants:
      for (std::string_view name : step.names) {
        if (!add_constant(root, name)) return false;
      }
      return true;
    case Action::kAddFunctions:
      for (std::string_view name : step.names) {
        if (!add_function(root, name)) return false;
      }
      return true;
    case Action::kAddSubmodule: {
      const char* name = submodule_name(step.target);
      // The submodule gets its short name, e.g. core, and is filled before it is attached to the
      // root.
      PyRef submodule(PyModule_New(name));
      if (!submodule) return false;
      for (std::string_view function : step.names) {
        // If a function fails, the PyRef drops the unattached submodule.
        if (!add_function(submodule.get(), function)) return false;
      }
      // release, because add_attribute steals the reference.
      return add_attribute(root, name, submodule.release());
    }
  }
  return false;
}

// The Py_mod_exec slot returns 0 on success and -1 with a Python exception set. No C++ exception
// may cross back into the interpreter, hence the catch-all handlers.
int execute_module(PyObject* module) {
  try {
    if (!PyModule_Check(module)) {
      raise_type_error(
          "module execution expected a 'module' object, got '" +
          std::string(Py_TYPE(module)->tp_name) + "'");
      return -1;
    }
    // NumPy's C API must be imported before any step runs.
    if (_import_array() < 0) return -1;
    // Made ready before the steps, because an unknown constant or function name raises an internal
    // fault.
    if (!ensure_internal_fault_class()) return -1;
    for (const AdditionStep& step : addition_steps()) {
      if (!run_step(module, step)) return -1;
    }
    return 0;
  } catch (const std::exception& e) {
    raise_internal_fault(e.what());
    return -1;
  } catch (...) {
    raise_internal_fault("unknown internal error");
    return -1;
  }
}

// The zero entry terminates the slot array.
PyModuleDef_Slot kSlots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(&execute_module)},
    {0, nullptr},
};

// With m_size 0 the module keeps no per-module state; all work happens in the exec slot.
PyModuleDef kModuleDefinition = {
    PyModuleDef_HEAD_INIT,
    "_kivolt",
    "",
    0,
    nullptr,
    kSlots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace
}  // namespace kivolt::py

// PyModuleDef_Init returns the definition itself; CPython then creates the module and runs its
// slots, which is multi-phase initialisation.
PyMODINIT_FUNC PyInit__kivolt() {
  return PyModuleDef_Init(&kivolt::py::kModuleDefinition);
}
