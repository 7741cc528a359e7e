// Descriptors that are closed-form functions of a record's stored values:
// the analysis stages compute them on a fresh record, and augmentation
// recomputes them on a cached one without the audio. One definition serves
// both, so a recomputed value equals the one a fresh analysis stores.
//
// Thread safety: pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "analyze/track_analysis.h"
#include "tonal/key.h"

namespace kivolt {

// Each reads the fields it names in the record; the optional ones must be
// present.
float record_energy(const TrackAnalysis& r);        // spectral_bandwidth_mean
float record_danceability(const TrackAnalysis& r);
float record_acousticness(const TrackAnalysis& r);  // flatness, rolloff
float record_valence(const TrackAnalysis& r, const KeyEstimate& key);
// happy, aggressive, relaxed, sad; `key` may be null. The stored dissonance
// counts when present.
std::array<float, 4> record_mood(const TrackAnalysis& r, const KeyEstimate* key);
// The vocalness heuristic (contrast and flatness means).
float record_vocal_score(const TrackAnalysis& r);

// key, key_confidence and key_camelot from the estimate.
void store_key_text(const KeyEstimate& key, TrackAnalysis& r);
// key_candidates from chroma_mean.
void store_key_candidates(TrackAnalysis& r);
// tempo_curve and tempo_variability from the beats at `sr` and `hop`.
void store_tempo_curve(TrackAnalysis& r, uint32_t sr, size_t hop);
// The four mood fields.
void store_mood(const std::array<float, 4>& mood, TrackAnalysis& r);

}  // namespace kivolt
