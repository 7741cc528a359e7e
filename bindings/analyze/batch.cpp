/*
 * Reads the paths, the rate, the mode and the options, and builds one configuration that every
 * file in the batch shares. It then runs analyze_batch_with through run_batch, which handles
 * progress per file. The outcomes become entry dicts in path order.
 */
#include "analyze/batch.h"

#include "bindings/analyze/batch.h"
#include "bindings/analyze/batch_entries.h"
#include "bindings/analyze/batch_run.h"
#include "bindings/analyze/config.h"

namespace kivolt::py::wrappers {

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
  // With kHoldsLock, a batch without a progress callback runs with the interpreter lock held.
  return run_batch(
      paths.size(), progress, Silent::kHoldsLock,
      [&](const std::function<void()>& on_done) {
        // Both lambdas capture locals by reference. This is sound because run_batch calls them
        // before returning.
        return analyze_batch_with(paths, sr, *config, on_done);
      },
      [&](const std::vector<Result<TrackAnalysis>>& outcomes) {
        return batch_entries(paths, outcomes, analysis_entry);
      });
}

}  // namespace kivolt::py::wrappers
