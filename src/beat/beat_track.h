// Global tempo estimation from an onset envelope and dynamic-programming beat
// tracking on its frames.
//
// The tempo comes from the envelope's autocorrelation weighted by a
// log-normal prior around `start_bpm`, with octave correction, parabolic
// refinement and optional folding into [bpm_min, bpm_max]; beats are the
// best-scoring chain of envelope peaks about one period apart.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

struct BeatTrackResult {
  // (bpm, score) of the best tempo candidates, highest score first, at most 5.
  std::vector<std::pair<float, float>> bpm_candidates;
  float bpm = 0.0f;      // folded into the requested range, in [30, 320]
  float bpm_raw = 0.0f;  // before folding, in [30, 320]
  std::vector<size_t> beats;  // ascending envelope frames
};

// Tempo and beats of `onset_envelope`, or of the onset strength of `y`.
// Silent, flat, non-finite or shorter-than-4-frame envelopes give start_bpm
// and no beats. Errors: InvalidParameter "y" (neither input), "bpm_range"
// (bounds not both given, not 0 < min < max, or max < 2 min), and those of
// onset_strength.
Result<BeatTrackResult> beat_track_detailed(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, bool trim, float start_bpm, float tightness,
    std::optional<float> bpm_min, std::optional<float> bpm_max);

// The beats between the first and the last whose local score reaches 1 % of
// the largest; all of them when none does.
std::vector<size_t> trim_beats(std::span<const float> local_score,
                               std::span<const size_t> beats);

}  // namespace kivolt
