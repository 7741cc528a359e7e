// The whole-track summaries of the analysis engine that need only the frame
// curves, the beats and the onsets: zero-crossing rate, dynamic range, tempo
// confidence and the leading and trailing silence.
//
// Thread safety: pure functions.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// Sign changes between neighbours (zero counts as not positive) per sample.
// InvalidAudio "signal sample at index {i} is not finite".
Result<float> validated_zero_crossing_rate(std::span<const float> y);

// 20 log10 of the 95th over the 5th percentile of the non-silent frame RMS
// values; 0 with fewer than 11 of them.
float dynamic_range_db(std::span<const float> rms);

// Confidence in [0, 1] from the best tempo candidate's score, the agreement
// of the tempo with the beat rate, and the onset density.
float bpm_confidence(float best_candidate_score, float bpm, size_t n_beats,
                     float duration_sec, float onset_density);

// Leading and trailing silence in seconds from the frame RMS curve (hop 512).
std::pair<float, float> silence_offsets(std::span<const float> rms,
                                        uint32_t sr);

}  // namespace kivolt
