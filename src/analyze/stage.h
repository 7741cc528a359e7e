// A descriptor stage of the analysis engine: one step after the frame
// analysis, beat tracking and the always-computed summaries that reads them
// (and what earlier stages stored) and fills its own record fields. The
// stages and their fixed order are the table in stage_table.cpp.
//
// Thread safety: a stage runs on the thread of its analysis and touches only
// that analysis' context.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "analyze/analysis_cache.h"
#include "analyze/catalogue.h"
#include "analyze/config.h"
#include "analyze/frame_analysis.h"
#include "analyze/track_analysis.h"
#include "error/kivolt_error.h"
#include "rhythm/beat_evidence.h"
#include "tonal/key.h"
#include "util/matrix.h"

namespace kivolt {

using SignalObserver = std::function<void(std::span<const float> signal)>;

// What the stages of one analysis read, and the record they fill.
struct StageContext {
  std::span<const float> y;
  uint32_t sr;
  const AnalysisConfig& config;
  const AnalysisCache& cache;
  FrameCurves& curves;  // stages may normalise curves in place
  const Matrix<float>& mel_db;
  const std::vector<float>& onset_envelope;  // frames + 2 values
  TrackAnalysis& record;
  // What stages hand on to later ones without storing it in the record.
  std::optional<KeyEstimate> key_estimate;
  std::optional<BeatEvidence> beat_evidence;
  // Tracked beats per bar found with the time signature.
  std::optional<size_t> bar_beats;
  // When not null, shown the signal the fingerprint stage reads at the
  // fingerprint's rate, for a caller that wants the same signal.
  const SignalObserver* fingerprint_signal = nullptr;
};

// The bar evidence of the record's beats, measured on first use.
const BeatEvidence& beat_evidence(StageContext& context);

using StageRun = Status (*)(StageContext&);

struct Stage {
  std::string_view name;
  // The stage runs when any of these features is wanted; with none listed it
  // is always reached and decides by itself.
  std::span<const Feature> triggers;
  // It reads the extended frame analysis and is skipped without it.
  bool needs_extended;
  // Null while the stage is not part of the engine yet.
  StageRun run;
};

// Every descriptor stage, in the order the engine runs them.
std::span<const Stage> descriptor_stages();

// Runs the stages the configuration asks for, in table order; the first
// error ends the run.
Status run_descriptor_stages(StageContext& context, bool extended);

}  // namespace kivolt
