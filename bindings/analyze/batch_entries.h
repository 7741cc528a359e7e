// The entry dicts of a batch, one per path in input order: the record of a
// file that was analysed, or "path", "error" and "error_kind" for one that
// failed.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string>
#include <vector>

#include "bindings/error/kivolt_error.h"
#include "bindings/frame/py_ref.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"

namespace kivolt::py {

// The record dict of an analysed file, with its "path".
PyObject* analysis_entry(const std::string& path, const TrackAnalysis& record);

// {"path", "error" (the full message), "error_kind" (its kind code)}.
PyObject* error_entry(const std::string& path, const KivoltError& error);

// A list of `success(path, value)` for analysed files and error_entry for
// failed ones; the internal-fault exception when any outcome is a fault.
template <typename T, typename Success>
PyObject* batch_entries(const std::vector<std::string>& paths,
                        const std::vector<Result<T>>& outcomes,
                        Success success) {
  for (const Result<T>& outcome : outcomes) {
    if (outcome.is_fault()) return raise_internal_fault(outcome.fault().message);
  }
  PyRef list(PyList_New(static_cast<Py_ssize_t>(outcomes.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    PyObject* item = outcomes[i].ok() ? success(paths[i], outcomes[i].value())
                                      : error_entry(paths[i], outcomes[i].error());
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace kivolt::py
