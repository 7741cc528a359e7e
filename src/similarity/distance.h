// Comparing two embeddings: a weighted root-mean-square distance under one
// of two weight profiles, and a similarity score derived from it.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kivolt {

enum class SimilarityProfile : uint8_t { kDefault, kTimbre };

// The profile named `name` ignoring ASCII case ("default", "timbre").
std::optional<SimilarityProfile> similarity_profile_from_name(
    std::string_view name);

// "unknown similarity profile "{name}"; valid profiles: default, timbre",
// the name quoted with its special characters escaped.
std::string unknown_profile_message(std::string_view name);

// Distance in [0, 1] over the first min(len a, len b) values, non-finite
// components read as 0. Two 48-value embeddings are weighted by the profile,
// other lengths equally; 1 for empty input.
float embedding_distance(std::span<const float> a, std::span<const float> b,
                         SimilarityProfile profile);

// 1 - distance / 0.38, clamped to [0, 1].
float similarity(std::span<const float> a, std::span<const float> b,
                 SimilarityProfile profile);

}  // namespace kivolt
