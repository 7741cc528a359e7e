/*
 * Runs the batch analysis that also meters loudness from each file's single decode, then pairs
 * every path's analysis entry with a measurement dict. analyze_batch_with_loudness reads the
 * arguments and builds the config. It then gives run_batch a worker step, which runs the analysis
 * on a bounded number of pool threads and returns the outcomes. It also gives a conversion step,
 * entry_pairs, which builds the Python list once the outcomes exist. Measurement dicts start from
 * loudness_dict and add the mono signal either as a float array or as 16-bit bytes.
 */
#include "analyze/loudness_analysis.h"

#include <cstdint>

#include "bindings/analyze/batch_entries.h"
#include "bindings/analyze/batch_run.h"
#include "bindings/analyze/config.h"
#include "bindings/frame/py_ref.h"
#include "bindings/frame/results.h"
#include "bindings/r128/file_loudness.h"
#include "bindings/r128/loudness_analysis.h"
#include "util/worker_pool.h"

namespace kivolt::py::wrappers {
namespace {

using Outcomes = std::vector<Result<AnalysisWithLoudness>>;

// Bytes of the native 16-bit values `pcm`.
PyObject* pcm16_bytes(std::span<const int16_t> pcm) {
  // The bytes are the in-memory int16 values, so their order is the machine's; size_bytes is twice
  // the sample count.
  return PyBytes_FromStringAndSize(reinterpret_cast<const char*>(pcm.data()),
                                   static_cast<Py_ssize_t>(pcm.size_bytes()));
}

// measure_file's dict when the loudness was measured, else an empty one,
// with the kept mono signal as `mono`, or as `mono_pcm16` when `pcm16`.
PyObject* measurement_dict(const AnalysisWithLoudness& analysed, bool pcm16) {
  // Without a loudness measurement the dict starts empty, so it ends up holding only the mono key.
  PyRef dict(analysed.loudness ? loudness_dict(*analysed.loudness)
                               : PyDict_New());
  if (!dict) return nullptr;
  const bool set =
      pcm16 ? set_new_item(dict.get(), "mono_pcm16",
                           pcm16_bytes(analysed.mono_pcm16))
            : set_new_item(dict.get(), "mono", new_array(analysed.mono));
  return set ? dict.release() : nullptr;
}

PyObject* entry_pairs(const std::vector<std::string>& paths,
                      const Outcomes& outcomes, bool pcm16) {
  // entries holds one item per outcome and is read by index below, so its order must match
  // `outcomes` and `paths`.
  PyRef entries(batch_entries(
      paths, outcomes,
      [](const std::string& path, const AnalysisWithLoudness& analysed) {
        return analysis_entry(path, analysed.record);
      }));
  if (!entries) return nullptr;
  PyRef pairs(PyList_New(static_cast<Py_ssize_t>(outcomes.size())));
  if (!pairs) return nullptr;
  for (size_t i = 0; i < outcomes.size(); ++i) {
    // A failed outcome gets None as its measurement, while its entry still comes from
    // batch_entries.
    PyRef measurement(outcomes[i].ok()
                          ? measurement_dict(outcomes[i].value(), pcm16)
                          : Py_NewRef(Py_None));
    if (!measurement) return nullptr;
    // PyTuple_Pack takes its own references: the borrowed list item stays owned by `entries`, and
    // `measurement` is dropped by PyRef at the end of the iteration.
    PyObject* pair = PyTuple_Pack(
        2, PyList_GET_ITEM(entries.get(), static_cast<Py_ssize_t>(i)),
        measurement.get());
    if (pair == nullptr) return nullptr;
    // PyList_SET_ITEM steals `pair` into the slot PyList_New left empty.
    PyList_SET_ITEM(pairs.get(), static_cast<Py_ssize_t>(i), pair);
  }
  return pairs.release();
}

}  // namespace

PyObject* analyze_batch_with_loudness(Args& args) {
  std::vector<std::string> paths;
  uint32_t sr, mono_sr, threads;
  bool loudness, mono_pcm16;
  std::string mode;
  std::optional<std::vector<std::string>> features;
  std::optional<float> bpm_min, bpm_max;
  PyObject* progress;
  std::optional<std::string> genre_model, vocalness_model;
  // The arguments are read in the order of the registered signature, so this list must change
  // together with the signature text in the module's table.
  if (!args.get(paths, sr, mode, features, bpm_min, bpm_max, progress,
                genre_model, vocalness_model, loudness, mono_sr, mono_pcm16,
                threads)) {
    return nullptr;
  }
  const std::optional<AnalysisConfig> config = parse_config(
      mode, features, bpm_min, bpm_max, genre_model, vocalness_model);
  // When parsing gives no config, the call ends with null before any file is touched.
  if (!config) return nullptr;
  // run_batch is given the path count for progress reports; the first step calls on_done once per
  // finished file, and the second converts the outcomes it returned.
  return run_batch(
      paths.size(), progress, Silent::kReleasesLock,
      [&](const std::function<void()>& on_done) {
        Outcomes outcomes;
        // The analysis runs inside run_on_threads, which bounds how many pool threads it may use;
        // `outcomes` is captured by reference so the result leaves the closure.
        run_on_threads(threads, [&] {
          outcomes = kivolt::analyze_batch_with_loudness(
              paths, sr, *config, loudness, MonoRequest{mono_sr, mono_pcm16},
              on_done);
        });
        return outcomes;
      },
      [&](const Outcomes& outcomes) {
        return entry_pairs(paths, outcomes, mono_pcm16);
      });
}

}  // namespace kivolt::py::wrappers
