#include "analyze/batch.h"

#include <atomic>

#include "bindings/analyze/batch.h"
#include "bindings/analyze/config.h"
#include "bindings/analyze/record.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/error/raise.h"
#include "bindings/frame/py_ref.h"

namespace kivolt::py::wrappers {
namespace {

// Releases the interpreter lock for its scope, taking it back on every way
// out (exceptions included).
class LockReleased {
 public:
  LockReleased() : state_(PyEval_SaveThread()) {}
  ~LockReleased() { PyEval_RestoreThread(state_); }
  LockReleased(const LockReleased&) = delete;
  LockReleased& operator=(const LockReleased&) = delete;

 private:
  PyThreadState* state_;
};

// Calls progress(done, total) from a worker thread; whatever it raises is
// dropped, so a faulty callback cannot stop the batch.
void report_progress(PyObject* progress, size_t done, size_t total) {
  const PyGILState_STATE gil = PyGILState_Ensure();
  PyObject* result = PyObject_CallFunction(progress, "nn",
                                           static_cast<Py_ssize_t>(done),
                                           static_cast<Py_ssize_t>(total));
  if (result == nullptr) PyErr_Clear();
  Py_XDECREF(result);
  PyGILState_Release(gil);
}

PyObject* error_dict(const std::string& path, const KivoltError& error) {
  PyRef dict(PyDict_New());
  PyRef path_text(PyUnicode_FromStringAndSize(path.data(), path.size()));
  const std::string message = error.message();
  PyRef message_text(
      PyUnicode_DecodeUTF8(message.data(), message.size(), "replace"));
  PyRef kind(PyUnicode_FromString(error.kind_code()));
  if (!dict || !path_text || !message_text || !kind ||
      PyDict_SetItemString(dict.get(), "path", path_text.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "error", message_text.get()) < 0 ||
      PyDict_SetItemString(dict.get(), "error_kind", kind.get()) < 0) {
    return nullptr;
  }
  return dict.release();
}

PyObject* analysis_dict(const std::string& path, const TrackAnalysis& record) {
  PyRef dict(result_to_dict(record));
  PyRef path_text(PyUnicode_FromStringAndSize(path.data(), path.size()));
  if (!dict || !path_text ||
      PyDict_SetItemString(dict.get(), "path", path_text.get()) < 0) {
    return nullptr;
  }
  return dict.release();
}

PyObject* batch_results_to_dicts(
    const std::vector<std::string>& paths,
    const std::vector<Result<TrackAnalysis>>& outcomes) {
  for (const Result<TrackAnalysis>& outcome : outcomes) {
    if (outcome.is_fault()) return raise_internal_fault(outcome.fault().message);
  }
  PyRef list(PyList_New(static_cast<Py_ssize_t>(outcomes.size())));
  if (!list) return nullptr;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    PyObject* item = outcomes[i].ok() ? analysis_dict(paths[i], outcomes[i].value())
                                      : error_dict(paths[i], outcomes[i].error());
    if (item == nullptr) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
  }
  return list.release();
}

}  // namespace

PyObject* analyze_batch(Args& args) {
  std::vector<std::string> paths;
  uint32_t sr;
  std::string mode;
  std::optional<std::vector<std::string>> features;
  std::optional<float> bpm_min, bpm_max;
  PyObject* progress;
  std::optional<std::string> genre_model, vocalness_model;
  if (!args.get(paths, sr, mode, features, bpm_min, bpm_max, progress,
                genre_model, vocalness_model)) {
    return nullptr;
  }
  const std::optional<AnalysisConfig> config = parse_config(
      mode, features, bpm_min, bpm_max, genre_model, vocalness_model);
  if (!config) return nullptr;
  if (progress == Py_None) {
    return batch_results_to_dicts(
        paths, analyze_batch_with(paths, sr, *config, [] {}));
  }
  if (!PyCallable_Check(progress)) {
    return raise_type_error(
        "progress must be callable: progress(done: int, total: int) -> None");
  }
  std::atomic<size_t> done{0};
  const size_t total = paths.size();
  std::vector<Result<TrackAnalysis>> outcomes;
  {
    LockReleased unlocked;
    outcomes = analyze_batch_with(paths, sr, *config, [&] {
      report_progress(progress, ++done, total);
    });
  }
  return batch_results_to_dicts(paths, outcomes);
}

}  // namespace kivolt::py::wrappers
