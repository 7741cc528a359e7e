/*
 * Exposes the aggression analysis to Python as dicts. The file, signal and batch wrappers run the
 * library analysis and turn each AggressionAnalysis into the same seven "aggression_*" keys
 * through set_record_items. A batch entry puts "path" before those keys. A signal at another rate
 * is first resampled to kAggressionSampleRate, and a resampling failure is raised as its mapped
 * exception. aggression_score reads an embedding and an optional version, then returns the
 * library's score.
 */
#include "analyze/aggression_analysis.h"

#include "aggression/legacy_model.h"
#include "bindings/analyze/aggression_analysis.h"
#include "bindings/analyze/batch_entries.h"
#include "bindings/error/kivolt_error.h"
#include "bindings/frame/results.h"
#include "core/audio/resample.h"

namespace kivolt::py::wrappers {
namespace {

// The record's keys, after the path of a batch entry when there is one.
bool set_record_items(PyObject* dict, const AggressionAnalysis& a) {
  // An absent score is written as None rather than left out, so every record carries the same
  // keys.
  PyObject* score = a.aggression_score ? to_python(*a.aggression_score)
                                       : Py_NewRef(Py_None);
  // The && chain stops at the first insertion that fails and returns false, with that step's
  // exception still set.
  return set_new_item(dict, "aggression_score", score) &&
         set_new_item(dict, "aggression_confidence", to_python(a.confidence)) &&
         set_new_item(dict, "aggression_forcefulness",
                      to_python(a.forcefulness)) &&
         set_new_item(dict, "aggression_harshness", to_python(a.harshness)) &&
         set_new_item(dict, "aggression_tension", to_python(a.tension)) &&
         set_new_item(dict, "aggression_rhythm", to_python(a.rhythm)) &&
         set_new_item(dict, "aggression_model_id",
                      to_python(std::string_view(kAggressionModelId)));
}

PyObject* analysis_dict(const AggressionAnalysis& a) {
  PyRef dict(PyDict_New());
  // On any failure the PyRef drops the partly filled dict, and null goes back with the exception
  // already set.
  if (!dict || !set_record_items(dict.get(), a)) return nullptr;
  return dict.release();
}

PyObject* batch_entry(const std::string& path, const AggressionAnalysis& a) {
  PyRef dict(PyDict_New());
  // "path" is inserted before the record keys, so it is the first key of each batch entry.
  if (!dict || !set_new_item(dict.get(), "path", to_python(path)) ||
      !set_record_items(dict.get(), a)) {
    return nullptr;
  }
  return dict.release();
}

}  // namespace

PyObject* analyze_aggression_file(std::string path, uint32_t) {
  return convert_result(kivolt::analyze_aggression_file(path), analysis_dict);
}

// The call frame has held sr to the rates of audio streams, so resampling
// to the canonical rate stays within a factor of about 22.
PyObject* analyze_aggression_signal(std::span<const float> y, uint32_t sr) {
  // At the canonical rate the samples go straight to the analysis without resampling.
  if (sr == kAggressionSampleRate) {
    return convert_result(analyze_canonical_aggression(y), analysis_dict);
  }
  Result<std::vector<float>> resampled = resample(y, sr, kAggressionSampleRate);
  // The resampling failure becomes the raised exception, and no analysis is attempted.
  if (!resampled.ok()) return raise_failure(std::move(resampled).failure());
  return convert_result(analyze_canonical_aggression(resampled.value()),
                        analysis_dict);
}

PyObject* analyze_aggression_batch(std::vector<std::string> paths, uint32_t) {
  return batch_entries(paths, kivolt::analyze_aggression_batch(paths),
                       batch_entry);
}

PyObject* aggression_score(Args& args) {
  std::vector<float> embedding;
  PyObject* version_arg;
  if (!args.get(embedding, version_arg)) return nullptr;
  std::optional<uint32_t> version;
  // Only a version the caller actually passed is converted. A failed conversion gets its message
  // prefixed with the argument name.
  if (args.passed(1) && !convert(version_arg, version)) {
    prefix_argument_name("embedding_version");
    return nullptr;
  }
  return convert_result(kivolt::aggression_score(embedding, version),
                        as_python);
}

}  // namespace kivolt::py::wrappers
