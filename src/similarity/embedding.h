// The track embedding: 48 values in [0, 1] (layout version 2) built from the
// scalar descriptors of an analysis: timbre (MFCC, contrast, spectral
// shape), tonality (chroma, key), rhythm (tempo, onsets, beat regularity),
// loudness and mood. Similarity compares embeddings; the genre, vocalness
// and legacy aggression models take one as input.
//
// Thread safety: pure function.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "similarity/embedding_layout.h"

namespace kivolt {

// The descriptors an embedding is built from. An empty list, or one too
// short for an index, counts as absent.
struct EmbeddingSource {
  std::span<const float> mfcc_mean;
  std::span<const float> chroma_mean;
  std::span<const float> spectral_contrast_mean;
  float spectral_centroid_mean = 0.0f;  // Hz
  float bpm = 0.0f;
  float onset_density = 0.0f;  // onsets per second
  float loudness_lufs = 0.0f;
  float dynamic_range_db = 0.0f;
  std::optional<float> spectral_bandwidth_mean;  // Hz
  std::optional<float> spectral_rolloff_mean;    // Hz
  std::optional<float> spectral_flatness_mean;
  std::optional<float> danceability;
  std::optional<float> dissonance;
  std::optional<float> chord_change_rate;  // changes per second
  std::optional<float> energy;
  std::optional<float> valence;
  std::span<const size_t> beats;   // frames, ascending
  std::optional<std::string_view> key;  // e.g. "F# minor"
};

using Embedding = std::array<float, kEmbeddingDim>;

// The 48 values; absent or unusable sources take their fixed fallbacks.
Embedding embed(const EmbeddingSource& source);

}  // namespace kivolt
