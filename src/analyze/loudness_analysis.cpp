#include "analyze/loudness_analysis.h"

#include <utility>

#include "analyze/batch.h"
#include "analyze/pipeline.h"
#include "core/audio/pcm16.h"
#include "core/audio/resample.h"
#include "fingerprint/fingerprint.h"

namespace kivolt {
namespace {

std::vector<int16_t> pcm16_of(std::span<const float> signal) {
  std::vector<int16_t> pcm(signal.size());
  to_pcm16(signal, pcm);
  return pcm;
}

}  // namespace

Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    bool measure_loudness, MonoRequest mono) {
  LoudnessSink sink(0);
  AnalysisWithLoudness analysed;
  FileTap tap{measure_loudness ? &sink : nullptr, nullptr, nullptr};
  // At the fingerprint's rate the PCM is that of the signal the record's
  // fingerprint halves the analysed signal to, when the analysis makes one;
  // else it is made from the whole signal once the analysis is done.
  bool pcm_made = false;
  if (mono.pcm16 && mono.rate == fingerprint::kSampleRate) {
    tap.fingerprint_signal = [&](std::span<const float> signal) {
      analysed.mono_pcm16 = pcm16_of(signal);
      pcm_made = true;
    };
  }
  if (mono.rate != 0) {
    tap.decoded = [&](std::span<const float> signal, uint32_t rate) -> Status {
      if (pcm_made) return ok_status();
      // The analysis has checked the signal.
      KV_ASSIGN_OR_RETURN(std::vector<float> resampled,
                          resample_finite(signal, rate, mono.rate));
      if (mono.pcm16) {
        analysed.mono_pcm16 = pcm16_of(resampled);
      } else {
        analysed.mono = std::move(resampled);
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
