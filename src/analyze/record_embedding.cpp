/*
 * Copies a record's descriptors into an EmbeddingSource and embeds it. Absent list fields become
 * empty spans, and the remaining fields are copied as plain values or optionals.
 */
#include "analyze/record_embedding.h"

namespace kivolt {
namespace {

// The span points into the record's own vector, so it stays valid only while the record lives.
// That covers the embed call.
std::span<const float> list(const std::optional<std::vector<float>>& values) {
  if (!values) return {};
  return *values;
}

}  // namespace

Embedding embed_record(const TrackAnalysis& r) {
  EmbeddingSource s;
  s.mfcc_mean = list(r.mfcc_mean);
  s.chroma_mean = list(r.chroma_mean);
  s.spectral_contrast_mean = list(r.spectral_contrast_mean);
  s.spectral_centroid_mean = r.spectral_centroid_mean;
  s.bpm = r.bpm;
  s.onset_density = r.onset_density;
  s.loudness_lufs = r.loudness_lufs;
  s.dynamic_range_db = r.dynamic_range_db;
  s.spectral_bandwidth_mean = r.spectral_bandwidth_mean;
  s.spectral_rolloff_mean = r.spectral_rolloff_mean;
  s.spectral_flatness_mean = r.spectral_flatness_mean;
  s.danceability = r.danceability;
  s.dissonance = r.dissonance;
  s.chord_change_rate = r.chord_change_rate;
  s.energy = r.energy;
  s.valence = r.valence;
  s.beats = r.beats;
  // The key is set only when the record has one, so the source keeps its default otherwise.
  if (r.key) s.key = *r.key;
  return embed(s);
}

}  // namespace kivolt
