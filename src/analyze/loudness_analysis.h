// A file's analysis and its EBU R128 values from one decode: the reader's
// blocks go to the R128 meter on their own channels at their own rate while
// the analysis reduces them to its mono signal, which, when asked, is kept
// too (the signal a fingerprint or the key estimates read), so that a
// catalogue that wants them all decodes each file once.
//
// Thread safety: reentrant, as analyze_file.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analyze/config.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"
#include "perceptual/r128/loudness_sink.h"

namespace kivolt {

struct AnalysisWithLoudness {
  TrackAnalysis record;  // analyze_file's, value for value
  // measure_file_loudness's values, when measured (without a mono signal
  // of their own).
  std::optional<FileLoudness> loudness;
  // The mono signal the analysis decoded the file to, resampled to the
  // requested rate (at `sr` itself only copied); empty when none was or
  // when it was asked for as PCM.
  std::vector<float> mono;
  // The same as 16-bit PCM (to_pcm16), when asked for so.
  std::vector<int16_t> mono_pcm16;
};

// The mono signal kept beside the analysis: none at rate 0.
struct MonoRequest {
  uint32_t rate = 0;
  bool pcm16 = false;
};

// analyze_file(path, sr, config) with, from the same decode, the file's
// R128 values when `measure_loudness` and, when `mono.rate` is not 0, its
// analysed mono signal at that rate (as PCM when `mono.pcm16`). Errors:
// analyze_file's, then the resampler's.
Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    bool measure_loudness, MonoRequest mono);

// analyze_file_with_loudness of every path, as analyze_batch_with.
std::vector<Result<AnalysisWithLoudness>> analyze_batch_with_loudness(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, bool measure_loudness, MonoRequest mono,
    const std::function<void()>& on_done);

}  // namespace kivolt
