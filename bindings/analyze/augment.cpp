/*
 * Python wrappers for augmenting a cached analysis dict. Each one first rebuilds a TrackAnalysis
 * with analysis_from_dict, which leaves a ValueError set when it fails. can_augment and
 * augment_blocker share read_blocker and differ only in what they return: a bool, or the blocker's
 * text or None. augment_analysis also builds a configuration and hands kivolt::analyze_file to the
 * library, returning the augmented record as a new dict.
 */
#include "analyze/augment.h"

#include "analyze/augment_analysis.h"
#include "analyze/pipeline.h"
#include "bindings/analyze/config.h"
#include "bindings/error/kivolt_error.h"

#include "bindings/analyze/augment.h"
#include "bindings/analyze/record.h"
#include "bindings/frame/results.h"

namespace kivolt::py::wrappers {
namespace {

// The blocker of `feature` for the cached dict; false with an exception set
// when the arguments or the dict cannot be read.
bool read_blocker(Args& args, std::optional<AugmentBlocker>& blocker) {
  DictArg cached;
  std::string feature;
  if (!args.get(cached, feature)) return false;
  const std::optional<TrackAnalysis> record = analysis_from_dict(cached.dict);
  // analysis_from_dict has already set the exception, so returning false is enough here.
  if (!record) return false;
  blocker = kivolt::augment_blocker(*record, feature);
  return true;
}

}  // namespace

PyObject* can_augment(Args& args) {
  std::optional<AugmentBlocker> blocker;
  if (!read_blocker(args, blocker)) return nullptr;
  // True exactly when the library found no blocker for the feature.
  return to_python(!blocker.has_value());
}

PyObject* augment_blocker(Args& args) {
  std::optional<AugmentBlocker> blocker;
  if (!read_blocker(args, blocker)) return nullptr;
  if (!blocker) Py_RETURN_NONE;
  return to_python(std::string_view(blocker_text(*blocker)));
}

PyObject* augment_analysis(Args& args) {
  DictArg cached;
  std::optional<std::vector<std::string>> features;
  std::optional<std::string> audio_path, genre_model, vocalness_model;
  std::optional<float> bpm_min, bpm_max;
  if (!args.get(cached, features, audio_path, bpm_min, bpm_max, genre_model,
                vocalness_model)) {
    return nullptr;
  }
  const std::optional<TrackAnalysis> record = analysis_from_dict(cached.dict);
  if (!record) return nullptr;
  // The mode is fixed to "compact" and no features go into the configuration. The requested
  // features are passed to augment_analysis separately.
  const std::optional<AnalysisConfig> config = parse_config(
      "compact", std::nullopt, bpm_min, bpm_max, genre_model, vocalness_model);
  if (!config) return nullptr;
  return convert_result(
      kivolt::augment_analysis(*record, features.value_or(std::vector<std::string>{}),
                               audio_path, *config, kivolt::analyze_file),
      [](const TrackAnalysis& r) { return result_to_dict(r); });
}

}  // namespace kivolt::py::wrappers
