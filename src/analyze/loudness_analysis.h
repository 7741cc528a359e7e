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
  // requested rate (at `sr` itself only copied); empty when none was.
  std::vector<float> mono;
};

// analyze_file(path, sr, config) with, from the same decode, the file's
// R128 values when `measure_loudness` and, when `mono_rate` is not 0, its
// analysed mono signal at `mono_rate`. Errors: analyze_file's, then the
// resampler's.
Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    bool measure_loudness, uint32_t mono_rate);

// analyze_file_with_loudness of every path, as analyze_batch_with.
std::vector<Result<AnalysisWithLoudness>> analyze_batch_with_loudness(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, bool measure_loudness, uint32_t mono_rate,
    const std::function<void()>& on_done);

}  // namespace kivolt
