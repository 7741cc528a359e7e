#include "analyze/batch.h"

#include "analyze/pipeline.h"
#include "util/worker_pool.h"

namespace kivolt {

std::vector<Result<TrackAnalysis>> analyze_batch_with(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, const std::function<void()>& on_done) {
  return parallel_map(paths.size(), [&](size_t i) {
    Result<TrackAnalysis> outcome = analyze_file(paths[i], sr, config);
    on_done();
    return outcome;
  });
}

}  // namespace kivolt
