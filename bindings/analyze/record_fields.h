// The analysis record's dict keys in the order they are written, each with
// the record member it holds and the phrase naming its expected Python type:
// the one list that both the dict writer and the dict reader walk.
#pragma once

#include "analyze/track_analysis.h"

namespace kivolt::py {

// These phrases match the reader's kExpected texts, so a failed read names the same type the
// writer produced.
inline constexpr const char* kFloat = "a float";
inline constexpr const char* kInt = "an int";
inline constexpr const char* kString = "a string";
inline constexpr const char* kFloats = "a list of floats";
inline constexpr const char* kInts = "a list of ints";
inline constexpr const char* kStrings = "a list of strings";
// The three mode texts that analysis_mode_from_str accepts when a cached "mode" is read back.
inline constexpr const char* kModes = "one of 'compact', 'playlist', 'full'";

// Visits the provenance keys; `Provenance` is AnalysisProvenance, const or not.
template <typename Visitor, typename Provenance>
void visit_provenance_fields(Visitor& v, Provenance& p) {
  // The reader refuses a provenance without schema_version before this list is walked. Every other
  // provenance key may be absent.
  v.field("schema_version", p.schema_version, kInt);
  v.field("sample_rate", p.sample_rate, kInt);
  v.field("hop_length", p.hop_length, kInt);
  // The mode is written as text. On reading, text that analysis_mode_from_str rejects fails with
  // the kModes phrase.
  v.mode("mode", p.mode);
  v.field("requested_features", p.requested_features, kStrings);
  v.field("bpm_min", p.bpm_min, kFloat);
  v.field("bpm_max", p.bpm_max, kFloat);
  v.field("genre_model_id", p.genre_model_id, kString);
  v.field("vocalness_model_id", p.vocalness_model_id, kString);
  v.field("aggression_model_id", p.aggression_model_id, kString);
}

// Visits the record keys after `provenance`; `Record` is TrackAnalysis,
// const or not. The six aggression keys form a group present together with
// `aggression_confidence`.
template <typename Visitor, typename Record>
void visit_record_fields(Visitor& v, Record& r) {
  // The writer emits keys in exactly this order after "provenance", so moving a line changes the
  // key order of the dicts callers persist.
  v.field("duration_sec", r.duration_sec, kFloat);
  v.field("bpm", r.bpm, kFloat);
  v.field("bpm_raw", r.bpm_raw, kFloat);
  v.field("bpm_confidence", r.bpm_confidence, kFloat);
  v.field("bpm_candidates", r.bpm_candidates, "a list of (bpm, score) pairs");
  // n_beats is derived from beats when writing and skipped when reading, so it can never disagree
  // with the list.
  v.count("n_beats", r.beats);
  v.field("beats", r.beats, kInts);
  v.field("onset_frames", r.onset_frames, kInts);
  v.field("rms_mean", r.rms_mean, kFloat);
  v.field("rms_max", r.rms_max, kFloat);
  v.field("loudness_lufs", r.loudness_lufs, kFloat);
  v.field("dynamic_range_db", r.dynamic_range_db, kFloat);
  v.field("true_peak_db", r.true_peak_db, kFloat);
  v.field("replaygain_db", r.replaygain_db, kFloat);
  v.field("loudness_curve", r.loudness_curve, kFloats);
  v.field("loudness_momentary_max_db", r.loudness_momentary_max_db, kFloat);
  v.field("loudness_range_lu", r.loudness_range_lu, kFloat);
  v.field("spectral_centroid_mean", r.spectral_centroid_mean, kFloat);
  v.field("zero_crossing_rate", r.zero_crossing_rate, kFloat);
  v.field("onset_density", r.onset_density, kFloat);
  v.field("spectral_bandwidth_mean", r.spectral_bandwidth_mean, kFloat);
  v.field("spectral_rolloff_mean", r.spectral_rolloff_mean, kFloat);
  v.field("spectral_flatness_mean", r.spectral_flatness_mean, kFloat);
  v.field("spectral_contrast_mean", r.spectral_contrast_mean, kFloats);
  v.field("mfcc_mean", r.mfcc_mean, kFloats);
  v.field("chroma_mean", r.chroma_mean, kFloats);
  v.field("tempo_curve", r.tempo_curve, kFloats);
  v.field("tempo_variability", r.tempo_variability, kFloat);
  v.field("time_signature", r.time_signature, kString);
  v.field("time_signature_confidence", r.time_signature_confidence, kFloat);
  v.field("chord_sequence", r.chord_sequence, kStrings);
  // When read back, each event dict needs "label", "start_sec" and "end_sec", or the whole key
  // fails.
  v.field("chord_events", r.chord_events,
          "a list of {label, start_sec, end_sec} dicts");
  v.field("chord_change_rate", r.chord_change_rate, kFloat);
  v.field("predominant_chord", r.predominant_chord, kString);
  v.field("dissonance", r.dissonance, kFloat);
  v.field("energy", r.energy, kFloat);
  v.field("danceability", r.danceability, kFloat);
  v.field("key", r.key, kString);
  v.field("key_confidence", r.key_confidence, kFloat);
  v.field("key_camelot", r.key_camelot, kString);
  v.field("valence", r.valence, kFloat);
  v.field("acousticness", r.acousticness, kFloat);
  v.field("embedding", r.embedding, kFloats);
  v.field("embedding_version", r.embedding_version, kInt);
  // aggression_confidence decides the group. For example, confidence 0.8 with no score writes
  // "aggression_score": None, while an absent confidence writes none of the six keys.
  const auto& group = r.aggression_confidence;
  // The score is the only group member that may be None in a stored dict.
  v.grouped("aggression_score", r.aggression_score, "a float or None", group);
  v.grouped("aggression_confidence", r.aggression_confidence, kFloat, group);
  v.grouped("aggression_forcefulness", r.aggression_forcefulness, kFloat,
            group);
  v.grouped("aggression_harshness", r.aggression_harshness, kFloat, group);
  v.grouped("aggression_tension", r.aggression_tension, kFloat, group);
  v.grouped("aggression_rhythm", r.aggression_rhythm, kFloat, group);
  v.field("mood_happy", r.mood_happy, kFloat);
  v.field("mood_aggressive", r.mood_aggressive, kFloat);
  v.field("mood_relaxed", r.mood_relaxed, kFloat);
  v.field("mood_sad", r.mood_sad, kFloat);
  v.field("instrumentalness", r.instrumentalness, kFloat);
  v.field("genre", r.genre, kString);
  v.field("genre_confidence", r.genre_confidence, kFloat);
  v.field("grid_offset_sec", r.grid_offset_sec, kFloat);
  v.field("downbeats", r.downbeats, kInts);
  v.field("grid_stability", r.grid_stability, kFloat);
  v.field("energy_curve", r.energy_curve, kFloats);
  v.field("energy_curve_hop_sec", r.energy_curve_hop_sec, kFloat);
  v.field("segments", r.segments,
          "a list of {start_sec, end_sec, energy} dicts");
  v.field("intro_end_sec", r.intro_end_sec, kFloat);
  v.field("outro_start_sec", r.outro_start_sec, kFloat);
  v.field("energy_level", r.energy_level, kInt);
  v.field("leading_silence_sec", r.leading_silence_sec, kFloat);
  v.field("trailing_silence_sec", r.trailing_silence_sec, kFloat);
  // The triples are rebuilt by read_key_candidate, which requires exactly three items.
  v.field("key_candidates", r.key_candidates,
          "a list of (key, camelot, score) triples");
  v.field("vocalness", r.vocalness, kFloat);
  // A stored fingerprint whose "fingerprint_version" differs from this build's format fails
  // reading with a ValueError.
  v.fingerprint("fingerprint", r.fingerprint);
  // The tags are a nested dict, and errors from reading it are named with the "tags." prefix.
  v.tags("tags", r.tags);
}

// Visits the tag keys; `Tags` is TrackTags, const or not.
template <typename Visitor, typename Tags>
void visit_tag_fields(Visitor& v, Tags& t) {
  // These keys live inside the tags dict, so "genre" here does not clash with the record's own
  // "genre".
  v.field("title", t.title, kString);
  v.field("artist", t.artist, kString);
  v.field("album", t.album, kString);
  v.field("genre", t.genre, kString);
  v.field("year", t.year, kInt);
  v.field("original_year", t.original_year, kInt);
  v.field("track_no", t.track_no, kInt);
}

}  // namespace kivolt::py
