// The aggression rank model: 16 small regression trees and a centred
// logistic component over 39 features of the evidence, read once per process
// from the artifact compiled into the module (magic "KVTAGGR2": a body, its
// SHA-256 digest, then the logistic component's own artifact).
//
// Thread safety: decoding is pure; the shared model is read-only.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "models/logistic_regression.h"

namespace kivolt {

inline constexpr size_t kRankFeatureCount = 39;
inline constexpr size_t kRankTreeCount = 16;

struct RankNode {
  float threshold = 0.0f;
  float value = 0.0f;
  uint16_t left = 0;
  uint16_t right = 0;
  uint8_t feature = 0;
  bool is_leaf = false;
};

using RankFeatures = std::array<float, kRankFeatureCount>;

struct RankModel {
  models::LogisticRegression linear;
  std::vector<std::vector<RankNode>> trees;
  RankFeatures centres{};
  float logit_scale = 1.0f;
  float logit_bias = 0.0f;
  float tree_base = 0.0f;
  float linear_weight = 0.0f;
  float tree_weight = 0.0f;
  float harshness_weight = 0.0f;

  // The sum of the trees' leaves reached by x, from tree_base.
  float tree_sum(const RankFeatures& x) const;
  // The logistic component's probability for x.
  float linear_probability(const RankFeatures& x) const;
};

// Reads a rank artifact of `body_bytes` bytes of body whose trees and linear
// component name `schema`; the text of the first problem otherwise ("rank
// artifact checksum mismatch", ...).
std::variant<RankModel, std::string> decode_rank_model(
    std::span<const uint8_t> artifact, size_t body_bytes,
    const models::FeatureSchema& schema);

// The shipped model, decoded on first use; the same model, or the same load
// failure text, for the life of the process.
const std::variant<RankModel, std::string>& shipped_rank_model();

}  // namespace kivolt
