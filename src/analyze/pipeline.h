// The analysis engine's drivers: one file or one mono signal becomes one
// TrackAnalysis, stage after stage in a fixed order.
//
// Thread safety: reentrant; concurrent runs share only the read-only
// configuration. The frame analysis of long signals fans out to the worker
// pool, and that of a file runs while the file decodes; each thread keeps
// its own filter-bank tables.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "analyze/config.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"

namespace kivolt {

class FrameStream;
class SampleSink;

// Decodes `path` (mono, resampled to `sr`; 0 keeps the file's rate, tags
// when wanted) and analyses it. Errors: feature validation, decoding and
// every analysis error.
Result<TrackAnalysis> analyze_file(const std::string& path, uint32_t sr,
                                   const AnalysisConfig& config);

// What analyze_file_with_tap shows a caller of the file it decodes, so that
// other measurements of the file share the decode.
struct FileTap {
  // When not null, every block the reader delivers, on the file's own
  // channels at its own rate.
  SampleSink* blocks = nullptr;
  // When set, shown the signal the record's fingerprint is made of (the
  // analysed signal at fingerprint::kSampleRate) when the fingerprint
  // feature is wanted and the analysis reads the file at `sr` alone (no
  // second rate for the aggression rank); otherwise not called.
  std::function<void(std::span<const float> signal)> fingerprint_signal;
  // When set, called once the analysis has succeeded with the mono signal
  // the file decoded to and its rate (`sr`, or the file's own when the
  // aggression rank needs a second rate); its error is the call's.
  std::function<Status(std::span<const float> signal, uint32_t rate)> decoded;
};

// analyze_file, showing `tap` what it decodes. The tap sees nothing when
// the configuration is refused.
Result<TrackAnalysis> analyze_file_with_tap(const std::string& path,
                                            uint32_t sr,
                                            const AnalysisConfig& config,
                                            const FileTap& tap);

// Analyses mono samples at `sr` Hz. Errors: InvalidParameter "features" and
// "sr" (0), InvalidAudio (empty or non-finite signal), and those of the
// stages (beat tracking, onset detection, models).
Result<TrackAnalysis> analyze_signal(std::span<const float> y, uint32_t sr,
                                     const AnalysisConfig& config);

// analyze_signal with the frames of y from `streamed` (when not null),
// which has observed y decoding, showing `fingerprint_signal` (when not
// null) the fingerprint stage's signal.
Result<TrackAnalysis> analyze_signal(
    std::span<const float> y, uint32_t sr, const AnalysisConfig& config,
    FrameStream* streamed,
    const std::function<void(std::span<const float>)>* fingerprint_signal);

// Every stage of one analysis, after the driver's checks; the frames from
// `streamed` when not null.
Result<TrackAnalysis> analyze_signal_inner(
    std::span<const float> y, uint32_t sr, bool extended,
    const AnalysisConfig& config, float zero_crossing_rate,
    FrameStream* streamed = nullptr,
    const std::function<void(std::span<const float>)>* fingerprint_signal =
        nullptr);

}  // namespace kivolt
