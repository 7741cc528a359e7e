#include "analyze/loudness_analysis.h"

#include <utility>

#include "analyze/batch.h"
#include "analyze/pipeline.h"
#include "core/audio/resample.h"

namespace kivolt {

Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    uint32_t mono_rate) {
  LoudnessSink sink(0);
  std::vector<float> mono;
  FileTap tap{&sink, nullptr};
  if (mono_rate != 0) {
    tap.decoded = [&](std::span<const float> signal, uint32_t rate) -> Status {
      KV_ASSIGN_OR_RETURN(mono, resample(signal, rate, mono_rate));
      return ok_status();
    };
  }
  KV_ASSIGN_OR_RETURN(TrackAnalysis record,
                      analyze_file_with_tap(path, sr, config, tap));
  KV_ASSIGN_OR_RETURN(FileLoudness loudness, std::move(sink).finish());
  loudness.mono = std::move(mono);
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
