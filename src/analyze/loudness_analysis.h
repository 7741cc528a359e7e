// A file's analysis and its EBU R128 values from one decode: the reader's
// blocks go to the R128 meter on their own channels at their own rate while
// the analysis reduces them to its mono signal, which, when asked, is kept
// at another rate too (the signal a fingerprint reads), so that a catalogue
// that wants all three decodes each file once.
//
// Thread safety: reentrant, as analyze_file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyze/config.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"
#include "perceptual/r128/loudness_sink.h"

namespace kivolt {

struct AnalysisWithLoudness {
  TrackAnalysis record;  // analyze_file's, value for value
  // measure_file_loudness's values; its `mono` is the mono signal the
  // analysis decoded the file to, resampled to the requested rate (so at
  // `sr` 22050 and a rate of 11025 Hz only halved).
  FileLoudness loudness;
};

// analyze_file(path, sr, config) with the file's R128 values and, when
// `mono_rate` is not 0, its analysed mono signal at `mono_rate`, from the
// same decode. Errors: analyze_file's, then the resampler's.
Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    uint32_t mono_rate);

// analyze_file_with_loudness of every path, as analyze_batch_with.
std::vector<Result<AnalysisWithLoudness>> analyze_batch_with_loudness(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, uint32_t mono_rate,
    const std::function<void()>& on_done);

}  // namespace kivolt
