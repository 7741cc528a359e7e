// Batch analysis: many files analysed in parallel on the worker pool with
// one shared configuration, outcomes kept in input order; one file's failure
// never affects the others.
//
// Thread safety: reentrant. `on_done` runs on worker threads, once per file
// right after that file's analysis, concurrently with other analyses.
#pragma once

#include <cstdint>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include "analyze/config.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"
#include "util/worker_pool.h"

namespace kivolt {

// `analyse(path)` (a Result<T>) of every path, outcomes indexed like
// `paths`. A file whose analysis runs out of memory gets the Decode error
// "{path}: out of memory while analysing", so that it cannot cancel the
// rest of the batch.
template <typename Analyse>
auto analyze_each(const std::vector<std::string>& paths, const Analyse& analyse,
                  const std::function<void()>& on_done)
    -> std::vector<decltype(analyse(paths.front()))> {
  using Outcome = decltype(analyse(paths.front()));
  return parallel_map(paths.size(), [&](size_t i) -> Outcome {
    Outcome outcome = [&]() -> Outcome {
      try {
        return analyse(paths[i]);
      } catch (const std::bad_alloc&) {
        return KivoltError::decode(paths[i] +
                                   ": out of memory while analysing");
      }
    }();
    on_done();
    return outcome;
  });
}

// analyze_file of every path at `sr` through analyze_each.
std::vector<Result<TrackAnalysis>> analyze_batch_with(
    const std::vector<std::string>& paths, uint32_t sr,
    const AnalysisConfig& config, const std::function<void()>& on_done);

}  // namespace kivolt
