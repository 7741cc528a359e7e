// The aggression rank of a signal at 22050 Hz: the evidence summarised from
// the engine's own frame analysis, scored by the rank model. Used on its own
// (the aggression entry points, and analyses at other rates) and by the
// inline aggression stage of an analysis that already runs at 22050 Hz.
//
// Thread safety: pure functions.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "aggression/evidence.h"
#include "aggression/score.h"
#include "analyze/frame_analysis.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"

namespace kivolt {

class FrameStream;

// The frame series of an analysis with aggression requested, its onset
// envelope and the samples, as evidence inputs; the caller fills the means
// and beat-based values.
EvidenceInputs evidence_series(const FrameCurves& curves,
                               std::span<const float> onset_envelope,
                               std::span<const float> y, float duration_sec);

// What the frame analysis of the canonical aggression analysis computes.
inline constexpr FrameContent kCanonicalAggressionFrames{
    .extended = true, .pitch_classes = false, .aggression = true};

// The evidence of mono samples taken to be at 22050 Hz, with their frames
// from `streamed` when not null (which has observed y decoding, with
// kCanonicalAggressionFrames).
// Errors: InvalidAudio for no samples or a non-finite one; beat tracking and
// onset detection errors.
Result<AggressionEvidence> canonical_aggression_evidence(
    std::span<const float> y, FrameStream* streamed = nullptr);

// Evidence and score of mono samples taken to be at 22050 Hz.
// Errors: InvalidAudio for no samples or a non-finite one; beat tracking,
// onset detection and scoring errors.
Result<AggressionAnalysis> analyze_canonical_aggression(
    std::span<const float> y, FrameStream* streamed = nullptr);

// The same for a file, decoded to mono at 22050 Hz.
Result<AggressionAnalysis> analyze_aggression_file(const std::string& path);

// analyze_aggression_file of every path on the worker pool, outcomes indexed
// like `paths`; one file's failure never affects the others.
std::vector<Result<AggressionAnalysis>> analyze_aggression_batch(
    const std::vector<std::string>& paths);

// Stores the six aggression fields in the record.
void store_aggression(const AggressionAnalysis& a, TrackAnalysis& r);

}  // namespace kivolt
