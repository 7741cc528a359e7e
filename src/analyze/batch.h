// Batch analysis: many files analysed in parallel on the worker pool with
// one shared configuration, outcomes kept in input order; one file's failure
// never affects the others.
//
// Thread safety: reentrant. `on_done` runs on worker threads, once per file
// right after that file's analysis, concurrently with other analyses.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "analyze/config.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"

namespace kivolt {

// analyze_file of every path at `sr`, outcomes indexed like `paths`. A file
// whose analysis runs out of memory gets the Decode error "{path}: out of
// memory while analysing".
std::vector<Result<TrackAnalysis>> analyze_batch_with(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, const std::function<void()>& on_done);

}  // namespace kivolt
