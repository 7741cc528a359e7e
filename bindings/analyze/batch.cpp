#include "analyze/batch.h"

#include <atomic>

#include "bindings/analyze/batch.h"
#include "bindings/analyze/batch_entries.h"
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

PyObject* analysis_dict(const std::string& path, const TrackAnalysis& record) {
  PyRef dict(result_to_dict(record));
  PyRef path_text(PyUnicode_FromStringAndSize(path.data(), path.size()));
  if (!dict || !path_text ||
      PyDict_SetItemString(dict.get(), "path", path_text.get()) < 0) {
    return nullptr;
  }
  return dict.release();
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
    return batch_entries(paths, analyze_batch_with(paths, sr, *config, [] {}),
                         analysis_dict);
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
  return batch_entries(paths, outcomes, analysis_dict);
}

}  // namespace kivolt::py::wrappers
