/*
 * Builds single batch entry dicts. Each is either an analysed record with its path, or a path with
 * error text. Both return null with the exception set when a step fails.
 */
#include "bindings/analyze/batch_entries.h"

#include "bindings/analyze/record.h"
#include "bindings/frame/results.h"

namespace kivolt::py {

PyObject* analysis_entry(const std::string& path, const TrackAnalysis& record) {
  PyRef dict(result_to_dict(record));
  // "path" is set after result_to_dict, so here it comes after all the record keys.
  if (!dict || !set_new_item(dict.get(), "path", to_python(path))) {
    return nullptr;
  }
  return dict.release();
}

PyObject* error_entry(const std::string& path, const KivoltError& error) {
  PyRef dict(PyDict_New());
  if (!dict || !set_new_item(dict.get(), "path", to_python(path)) ||
      !set_new_item(dict.get(), "error", to_python(error.message())) ||
      !set_new_item(dict.get(), "error_kind",
                    PyUnicode_FromString(error.kind_code()))) {
    return nullptr;
  }
  return dict.release();
}

}  // namespace kivolt::py
