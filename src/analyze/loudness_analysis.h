// A file's analysis and its EBU R128 values from one decode: the reader's
// blocks go to the R128 meter on their own channels at their own rate (and,
// when asked, to a mono mix at another rate) while the analysis reduces
// them to its mono signal, so that a catalogue that wants both decodes each
// file once.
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
  TrackAnalysis record;   // analyze_file's, value for value
  FileLoudness loudness;  // measure_file_loudness's
};

// analyze_file(path, sr, config) with measure_file_loudness(path,
// mono_rate) from the same decode. Errors: analyze_file's, then the mono
// resampler's.
Result<AnalysisWithLoudness> analyze_file_with_loudness(
    const std::string& path, uint32_t sr, const AnalysisConfig& config,
    uint32_t mono_rate);

// analyze_file_with_loudness of every path, as analyze_batch_with.
std::vector<Result<AnalysisWithLoudness>> analyze_batch_with_loudness(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, uint32_t mono_rate,
    const std::function<void()>& on_done);

}  // namespace kivolt
