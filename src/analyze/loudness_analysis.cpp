#include "analyze/loudness_analysis.h"

#include <utility>

#include "analyze/batch.h"
#include "analyze/pipeline.h"
#include "core/audio/resample.h"

namespace kivolt {

Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    bool measure_loudness, MonoRequest mono) {
  LoudnessSink sink(0);
  AnalysisWithLoudness analysed;
  FileTap tap{measure_loudness ? &sink : nullptr, nullptr};
  if (mono.rate != 0) {
    tap.decoded = [&](std::span<const float> signal, uint32_t rate) -> Status {
      // The analysis has checked the signal.
      if (mono.pcm16) {
        KV_ASSIGN_OR_RETURN(analysed.mono_pcm16,
                            resample_finite_to_pcm16(signal, rate, mono.rate));
      } else {
        KV_ASSIGN_OR_RETURN(analysed.mono,
                            resample_finite(signal, rate, mono.rate));
      }
      return ok_status();
    };
  }
  KV_ASSIGN_OR_RETURN(analysed.record,
                      analyze_file_with_tap(path, sr, config, tap));
  if (measure_loudness) {
    KV_ASSIGN_OR_RETURN(analysed.loudness, std::move(sink).finish());
  }
  return analysed;
}

std::vector<Result<AnalysisWithLoudness>> analyze_batch_with_loudness(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, bool measure_loudness, MonoRequest mono,
    const std::function<void()>& on_done) {
  return analyze_each(
      paths,
      [&](const std::string& path) {
        return analyze_file_with_loudness(path, sr, config, measure_loudness,
                                          mono);
      },
      on_done);
}

}  // namespace kivolt
