// The analysis record's fields in the order of its dict form, each under its
// dict key: the one list that the dict writer, the dict reader and the
// evidence checks of augmentation all walk.
//
// A visitor provides
//   field(key, member)                 a plain or optional member
//   count(key, items)                  a count derived from a list
//   mode(key, mode)                    the analysis mode as its text
//   grouped(key, member, group, none)  present exactly when `group` is;
//                                      `none`: may be None within the group
//   fingerprint(key, words)            the fingerprint and its version
//   tags(key, tags)                    the file tags (see visit_tag_fields)
// and is called with const or mutable members alike.
//
// Thread safety: stateless templates.
#pragma once

#include "analyze/track_analysis.h"

namespace kivolt {

// The keys of the provenance dict.
template <typename Visitor, typename Provenance>
void visit_provenance_fields(Visitor& v, Provenance& p) {
  v.field("schema_version", p.schema_version);
  v.field("sample_rate", p.sample_rate);
  v.field("hop_length", p.hop_length);
  v.mode("mode", p.mode);
  v.field("requested_features", p.requested_features);
  v.field("bpm_min", p.bpm_min);
  v.field("bpm_max", p.bpm_max);
  v.field("genre_model_id", p.genre_model_id);
  v.field("vocalness_model_id", p.vocalness_model_id);
  v.field("aggression_model_id", p.aggression_model_id);
}

// The record keys after "provenance". The six aggression keys form a group
// present together with `aggression_confidence`.
template <typename Visitor, typename Record>
void visit_record_fields(Visitor& v, Record& r) {
  v.field("duration_sec", r.duration_sec);
  v.field("bpm", r.bpm);
  v.field("bpm_raw", r.bpm_raw);
  v.field("bpm_confidence", r.bpm_confidence);
  v.field("bpm_candidates", r.bpm_candidates);
  v.count("n_beats", r.beats);
  v.field("beats", r.beats);
  v.field("onset_frames", r.onset_frames);
  v.field("rms_mean", r.rms_mean);
  v.field("rms_max", r.rms_max);
  v.field("loudness_lufs", r.loudness_lufs);
  v.field("dynamic_range_db", r.dynamic_range_db);
  v.field("true_peak_db", r.true_peak_db);
  v.field("replaygain_db", r.replaygain_db);
  v.field("loudness_curve", r.loudness_curve);
  v.field("loudness_momentary_max_db", r.loudness_momentary_max_db);
  v.field("loudness_range_lu", r.loudness_range_lu);
  v.field("spectral_centroid_mean", r.spectral_centroid_mean);
  v.field("zero_crossing_rate", r.zero_crossing_rate);
  v.field("onset_density", r.onset_density);
  v.field("spectral_bandwidth_mean", r.spectral_bandwidth_mean);
  v.field("spectral_rolloff_mean", r.spectral_rolloff_mean);
  v.field("spectral_flatness_mean", r.spectral_flatness_mean);
  v.field("spectral_contrast_mean", r.spectral_contrast_mean);
  v.field("mfcc_mean", r.mfcc_mean);
  v.field("chroma_mean", r.chroma_mean);
  v.field("tempo_curve", r.tempo_curve);
  v.field("tempo_variability", r.tempo_variability);
  v.field("time_signature", r.time_signature);
  v.field("time_signature_confidence", r.time_signature_confidence);
  v.field("chord_sequence", r.chord_sequence);
  v.field("chord_events", r.chord_events);
  v.field("chord_change_rate", r.chord_change_rate);
  v.field("predominant_chord", r.predominant_chord);
  v.field("dissonance", r.dissonance);
  v.field("energy", r.energy);
  v.field("danceability", r.danceability);
  v.field("key", r.key);
  v.field("key_confidence", r.key_confidence);
  v.field("key_camelot", r.key_camelot);
  v.field("valence", r.valence);
  v.field("acousticness", r.acousticness);
  v.field("embedding", r.embedding);
  v.field("embedding_version", r.embedding_version);
  const auto& group = r.aggression_confidence;
  v.grouped("aggression_score", r.aggression_score, group, true);
  v.grouped("aggression_confidence", r.aggression_confidence, group, false);
  v.grouped("aggression_forcefulness", r.aggression_forcefulness, group, false);
  v.grouped("aggression_harshness", r.aggression_harshness, group, false);
  v.grouped("aggression_tension", r.aggression_tension, group, false);
  v.grouped("aggression_rhythm", r.aggression_rhythm, group, false);
  v.field("mood_happy", r.mood_happy);
  v.field("mood_aggressive", r.mood_aggressive);
  v.field("mood_relaxed", r.mood_relaxed);
  v.field("mood_sad", r.mood_sad);
  v.field("instrumentalness", r.instrumentalness);
  v.field("genre", r.genre);
  v.field("genre_confidence", r.genre_confidence);
  v.field("grid_offset_sec", r.grid_offset_sec);
  v.field("downbeats", r.downbeats);
  v.field("grid_stability", r.grid_stability);
  v.field("energy_curve", r.energy_curve);
  v.field("energy_curve_hop_sec", r.energy_curve_hop_sec);
  v.field("segments", r.segments);
  v.field("intro_end_sec", r.intro_end_sec);
  v.field("outro_start_sec", r.outro_start_sec);
  v.field("energy_level", r.energy_level);
  v.field("leading_silence_sec", r.leading_silence_sec);
  v.field("trailing_silence_sec", r.trailing_silence_sec);
  v.field("key_candidates", r.key_candidates);
  v.field("vocalness", r.vocalness);
  v.fingerprint("fingerprint", r.fingerprint);
  v.tags("tags", r.tags);
}

// The keys of the tags dict.
template <typename Visitor, typename Tags>
void visit_tag_fields(Visitor& v, Tags& t) {
  v.field("title", t.title);
  v.field("artist", t.artist);
  v.field("album", t.album);
  v.field("genre", t.genre);
  v.field("year", t.year);
  v.field("original_year", t.original_year);
  v.field("track_no", t.track_no);
}

}  // namespace kivolt
