// The shape and version of the track embedding: the 48-value vector that
// similarity compares and that genre and vocalness models take as input.
// Stored embeddings and exported models carry the version and are usable only
// when it equals this build's.
//
// Thread safety: constants only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kivolt {

// Number of values in an embedding.
inline constexpr size_t kEmbeddingDim = 48;

// Version of the embedding layout this build writes and accepts (exported to
// Python as SIMILARITY_VERSION).
inline constexpr uint32_t kEmbeddingVersion = 2;

}  // namespace kivolt
