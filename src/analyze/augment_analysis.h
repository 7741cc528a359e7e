// Augmenting a cached analysis: the requested features are recomputed on a
// copy of the record from its stored values where they suffice, and by one
// re-analysis of the audio file for everything else.
//
// Thread safety: pure apart from the re-analysis, which reads the file.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analyze/config.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"

namespace kivolt {

// How the fallback analyses a file: analyze_file unless a caller (a test)
// substitutes its own.
using Reanalysis = std::function<Result<TrackAnalysis>(
    const std::string& path, uint32_t sr, const AnalysisConfig& config)>;

// A new record: `record` with `features` (catalogue names, any ASCII case)
// recomputed and, with a genre model in `config`, the genre; `config`'s tempo
// bounds, mode and models are used, its feature set is not.
// Errors: InvalidParameter "features" (unknown names), "cached" (another
// schema or embedding version), "audio" (something needs the audio and no
// path was given); ModelError for models of another embedding version or a
// failing inference; the re-analysis' own errors.
Result<TrackAnalysis> augment_analysis(const TrackAnalysis& record,
                                       const std::vector<std::string>& features,
                                       const std::optional<std::string>& audio_path,
                                       const AnalysisConfig& config,
                                       const Reanalysis& reanalyse);

}  // namespace kivolt
