#include "analyze/loudness_analysis.h"

#include <utility>

#include "analyze/batch.h"
#include "analyze/pipeline.h"

namespace kivolt {

Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    uint32_t mono_rate) {
  LoudnessSink sink(mono_rate);
  KV_ASSIGN_OR_RETURN(TrackAnalysis record,
                      analyze_file_with_tap(path, sr, config, sink));
  KV_ASSIGN_OR_RETURN(FileLoudness loudness, std::move(sink).finish());
  return AnalysisWithLoudness{std::move(record), std::move(loudness)};
}

std::vector<Result<AnalysisWithLoudness>> analyze_batch_with_loudness(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, uint32_t mono_rate,
    const std::function<void()>& on_done) {
  return analyze_each(
      paths,
      [&](const std::string& path) {
        return analyze_file_with_loudness(path, sr, config, mono_rate);
      },
      on_done);
}

}  // namespace kivolt
