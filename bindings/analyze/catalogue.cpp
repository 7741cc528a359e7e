/*
 * Turns the library's feature dependency rows into a Python list of dicts, one per row, in the
 * library's order. Each row is converted by dependency_dict. Any failed allocation or insertion
 * returns null with the exception set, and the PyRef then drops the partial list.
 */
#include "analyze/catalogue.h"

#include <vector>

#include "bindings/analyze/catalogue.h"
#include "bindings/frame/py_ref.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {
namespace {

// {"name", "class", "required_evidence", "needs_extended", "opt_in_only",
// "full_only"}, in that key order.
PyObject* dependency_dict(const FeatureDependency& d) {
  PyRef dict(PyDict_New());
  if (!dict) return nullptr;
  // The evidence names are copied into string_views so that to_list converts them as text. The
  // views point into d, which lives through the call.
  const std::vector<std::string_view> evidence(d.required_evidence.begin(),
                                               d.required_evidence.end());
  if (!set_new_item(dict.get(), "name", to_python(d.name)) ||
      !set_new_item(dict.get(), "class", to_python(d.dependency_class)) ||
      !set_new_item(dict.get(), "required_evidence", to_list(evidence)) ||
      !set_new_item(dict.get(), "needs_extended", to_python(d.needs_extended)) ||
      !set_new_item(dict.get(), "opt_in_only", to_python(d.opt_in_only)) ||
      !set_new_item(dict.get(), "full_only", to_python(d.full_only))) {
    return nullptr;
  }
  return dict.release();
}

}  // namespace

PyObject* feature_dependencies(Args&) {
  const std::vector<FeatureDependency> rows = kivolt::feature_dependencies();
  PyRef list(PyList_New(static_cast<Py_ssize_t>(rows.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < rows.size(); ++i) {
    PyObject* item = dependency_dict(rows[i]);
    // On a failure part-way, the later slots are still null. The list's deallocation tolerates
    // null slots.
    if (item == nullptr) return nullptr;
    // PyList_SET_ITEM steals the item's reference, so the item is not released here.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace kivolt::py::wrappers
