#include "analyze/batch.h"

#include <new>

#include "analyze/pipeline.h"
#include "util/worker_pool.h"

namespace kivolt {
namespace {

// One file's analysis; a file too large to analyse in the memory left is
// that file's error, so that it cannot cancel the rest of the batch.
Result<TrackAnalysis> analyze_one(const std::string& path, uint32_t sr,
                                  const AnalysisConfig& config) {
  try {
    return analyze_file(path, sr, config);
  } catch (const std::bad_alloc&) {
    return KivoltError::decode(path + ": out of memory while analysing");
  }
}

}  // namespace

std::vector<Result<TrackAnalysis>> analyze_batch_with(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, const std::function<void()>& on_done) {
  return parallel_map(paths.size(), [&](size_t i) {
    Result<TrackAnalysis> outcome = analyze_one(paths[i], sr, config);
    on_done();
    return outcome;
  });
}

}  // namespace kivolt
