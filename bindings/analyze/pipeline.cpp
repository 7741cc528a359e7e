/*
 * Wrappers for analysing one file or one signal. Each reads its input, then the shared
 * AnalysisOptions, in the same argument order. It builds a configuration and returns the library's
 * record as a dict via result_to_dict, or null with the exception set.
 */
#include "analyze/pipeline.h"

#include "bindings/analyze/config.h"
#include "bindings/analyze/pipeline.h"
#include "bindings/analyze/record.h"
#include "bindings/error/kivolt_error.h"

namespace kivolt::py::wrappers {
namespace {

// The options every analysis entry point takes after its input.
struct AnalysisOptions {
  // The rate goes to the library call with the input rather than into the configuration.
  uint32_t sr;
  std::string mode;
  std::optional<std::vector<std::string>> features;
  std::optional<float> bpm_min, bpm_max;
  std::optional<std::string> genre_model, vocalness_model;

  // Builds a new configuration on each call. An empty result means parse_config has already
  // raised.
  std::optional<AnalysisConfig> config() const {
    return parse_config(mode, features, bpm_min, bpm_max, genre_model,
                        vocalness_model);
  }
};

// Success becomes the record dict through result_to_dict, and failure becomes the raised
// exception.
PyObject* record_result(Result<TrackAnalysis>&& result) {
  return convert_result(std::move(result), [](const TrackAnalysis& record) {
    return result_to_dict(record);
  });
}

}  // namespace

PyObject* analyze_file(Args& args) {
  std::string path;
  AnalysisOptions o;
  if (!args.get(path, o.sr, o.mode, o.features, o.bpm_min, o.bpm_max,
                o.genre_model, o.vocalness_model)) {
    return nullptr;
  }
  const std::optional<AnalysisConfig> config = o.config();
  if (!config) return nullptr;
  return record_result(kivolt::analyze_file(path, o.sr, *config));
}

PyObject* analyze_signal(Args& args) {
  // The span handed to the analysis points into y, which stays alive as a local until the call
  // returns.
  FloatArray1 y;
  AnalysisOptions o;
  if (!args.get(y, o.sr, o.mode, o.features, o.bpm_min, o.bpm_max,
                o.genre_model, o.vocalness_model)) {
    return nullptr;
  }
  const std::optional<AnalysisConfig> config = o.config();
  if (!config) return nullptr;
  return record_result(kivolt::analyze_signal(y.span(), o.sr, *config));
}

}  // namespace kivolt::py::wrappers
