// TrackAnalysis: the result of analysing one track, with the provenance of
// the analysis. Fields are listed in the order of the record's dict form;
// optional fields are absent when their stage did not run.
//
// Thread safety: a plain value.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "aggression/score.h"
#include "analyze/analysis_cache.h"
#include "analyze/config.h"
#include "core/audio/tags.h"
#include "fingerprint/fingerprint.h"
#include "structure/structure.h"
#include "tonal/chords.h"

namespace kivolt {

// The record layout version written by this build.
inline constexpr uint32_t kSchemaVersion = 6;

// provenance_stage fills the sample rate, mode, requested features, tempo bounds and model ids; in
// the shown stages schema_version and hop_length keep these defaults.
struct AnalysisProvenance {
  uint32_t schema_version = kSchemaVersion;
  uint32_t sample_rate = 22050;
  uint64_t hop_length = kAnalysisHop;
  AnalysisMode mode = AnalysisMode::kCompact;
  std::optional<std::vector<std::string>> requested_features;
  std::optional<float> bpm_min;
  std::optional<float> bpm_max;
  // Each model id is set only when that model is configured, and the aggression id only when
  // aggression is needed.
  std::optional<std::string> genre_model_id;
  std::optional<std::string> vocalness_model_id;
  std::optional<std::string> aggression_model_id;
};

// (key text, Camelot code, score).
using KeyCandidateEntry = std::tuple<std::string, std::string, float>;

// Stages write their fields in turn. When a model or aggression ran, suppression_stage clears the
// borrowed field groups the caller did not request.
struct TrackAnalysis {
  AnalysisProvenance provenance;
  float duration_sec = 0.0f;
  float bpm = 0.0f;
  float bpm_raw = 0.0f;
  float bpm_confidence = 0.0f;
  std::vector<std::pair<float, float>> bpm_candidates;  // (bpm, score)
  std::vector<uint64_t> beats;         // frames at hop 512
  std::vector<uint64_t> onset_frames;  // frames at hop 512
  float rms_mean = 0.0f;
  float rms_max = 0.0f;
  // loudness_extras_stage overwrites this from loudness_metrics and derives replaygain_db as the
  // reference minus it, so −10 LUFS gives the reference plus 10 dB.
  float loudness_lufs = 0.0f;
  float dynamic_range_db = 0.0f;
  std::optional<float> true_peak_db;
  std::optional<float> replaygain_db;
  std::optional<std::vector<float>> loudness_curve;
  std::optional<float> loudness_momentary_max_db;
  std::optional<float> loudness_range_lu;
  float spectral_centroid_mean = 0.0f;
  float zero_crossing_rate = 0.0f;
  float onset_density = 0.0f;
  std::optional<float> spectral_bandwidth_mean;
  std::optional<float> spectral_rolloff_mean;
  std::optional<float> spectral_flatness_mean;
  std::optional<std::vector<float>> spectral_contrast_mean;  // 7
  std::optional<std::vector<float>> mfcc_mean;               // 13
  // key_detection_stage dereferences this, so it must be set before that stage runs.
  std::optional<std::vector<float>> chroma_mean;             // 12
  std::optional<std::vector<float>> tempo_curve;
  std::optional<float> tempo_variability;
  // Stays absent when the frame curves have fewer than two frames.
  std::optional<std::string> time_signature;
  std::optional<float> time_signature_confidence;
  std::optional<std::vector<std::string>> chord_sequence;
  std::optional<std::vector<ChordEvent>> chord_events;
  std::optional<float> chord_change_rate;
  std::optional<std::string> predominant_chord;
  std::optional<float> dissonance;
  std::optional<float> energy;
  std::optional<float> danceability;
  // key_text_stage writes this from the key estimate; the field stays absent when there is no
  // estimate.
  std::optional<std::string> key;
  std::optional<float> key_confidence;
  std::optional<std::string> key_camelot;
  std::optional<float> valence;
  std::optional<float> acousticness;
  // Stored, together with kEmbeddingVersion, only when the embedding feature is wanted.
  std::optional<std::vector<float>> embedding;
  std::optional<uint32_t> embedding_version;
  std::optional<float> aggression_score;
  std::optional<float> aggression_confidence;
  std::optional<float> aggression_forcefulness;
  std::optional<float> aggression_harshness;
  std::optional<float> aggression_tension;
  std::optional<float> aggression_rhythm;
  std::optional<float> mood_happy;
  std::optional<float> mood_aggressive;
  std::optional<float> mood_relaxed;
  std::optional<float> mood_sad;
  // Holds 1 − vocalness clamped to [0, 1]. The heuristic stage sets it when wanted, and a
  // configured vocalness model later overwrites it with the model's value.
  std::optional<float> instrumentalness;
  // Set, together with genre_confidence, from the genre model's prediction.
  std::optional<std::string> genre;
  std::optional<float> genre_confidence;
  std::optional<float> grid_offset_sec;
  std::optional<std::vector<uint64_t>> downbeats;
  std::optional<float> grid_stability;
  // This field through energy_level come from structure_stage, with the curve's hop in
  // energy_curve_hop_sec.
  std::optional<std::vector<float>> energy_curve;
  std::optional<float> energy_curve_hop_sec;
  std::optional<std::vector<SegmentEvent>> segments;
  std::optional<float> intro_end_sec;
  std::optional<float> outro_start_sec;
  std::optional<uint8_t> energy_level;
  // Set by silence_stage from the frame RMS curve, in seconds.
  std::optional<float> leading_silence_sec;
  std::optional<float> trailing_silence_sec;
  std::optional<std::vector<KeyCandidateEntry>> key_candidates;
  std::optional<float> vocalness;
  // Stays absent when the signal cannot be resampled or yields no fingerprint words.
  std::optional<Fingerprint> fingerprint;
  std::optional<TrackTags> tags;
};

}  // namespace kivolt
