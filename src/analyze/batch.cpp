/*
 * Runs analyze_file on each path through analyze_each, so outcomes keep input order and on_done
 * fires as each file finishes.
 */
#include "analyze/batch.h"

#include "analyze/pipeline.h"

namespace kivolt {

std::vector<Result<TrackAnalysis>> analyze_batch_with(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, const std::function<void()>& on_done) {
  return analyze_each(
      paths,
      [&](const std::string& path) { return analyze_file(path, sr, config); },
      on_done);
}

}  // namespace kivolt
