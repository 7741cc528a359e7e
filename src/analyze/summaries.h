// The whole-track summaries of the analysis engine that need only the frame
// curves, the beats and the onsets: means, the onset envelope, zero-crossing
// rate, dynamic range, tempo confidence and the leading and trailing silence.
//
// Thread safety: pure functions.
#pragma once

#include <span>
#include <utility>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// The mean of the values; 0 for none.
float mean_of(std::span<const float> v);

// The mean of each row.
std::vector<float> row_means(const Matrix<float>& m);

// Mean positive change of the mel dB spectrum between neighbouring frames,
// after three zeros: frames + 2 values.
std::vector<float> onset_envelope(const Matrix<float>& mel_db);

// Sign changes between neighbours (zero counts as not positive) per sample.
// InvalidAudio "signal sample at index {i} is not finite".
Result<float> validated_zero_crossing_rate(std::span<const float> y);

// 20 log10 of the 95th over the 5th percentile of the non-silent frame RMS
// values; 0 with fewer than 11 of them.
float dynamic_range_db(std::span<const float> rms);

// Confidence in [0, 1] from the best tempo candidate's score, the agreement
// of the tempo with the beat rate and the onset density, scaled down where
// the envelope's pulse clarity at the tempo says there is no pulse to hear
// (noise, sustained tones), where the tracker still finds a tempo.
float bpm_confidence(float best_candidate_score, float bpm, size_t n_beats,
                     float duration_sec, float onset_density,
                     float pulse_clarity);

// Leading and trailing silence in seconds from the frame RMS curve (hop 512).
std::pair<float, float> silence_offsets(std::span<const float> rms,
                                        uint32_t sr);

}  // namespace kivolt
