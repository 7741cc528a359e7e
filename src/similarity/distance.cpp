/*
 * Builds the two per-index weight tables at compile time and maps profile names to the enum, or
 * into an error message when none matches. It computes a weighted root-mean-square distance
 * between embeddings, which similarity rescales into a score. The weights apply only when both
 * embeddings have exactly kEmbeddingDim values.
 */
#include "similarity/distance.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "similarity/embedding_layout.h"
#include "util/ascii.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

// A run of embedding indices [first, last] and its weight in each profile.
struct WeightRun {
  size_t first, last;
  float default_weight, timbre_weight;
};

// The runs are listed in index order and together cover indices 0 through 47 once each, so every
// weight is set.
constexpr WeightRun kWeightRuns[] = {
    {0, 0, 0.4f, 0.6f},    {1, 5, 1.0f, 2.0f},    {6, 8, 0.8f, 1.6f},
    {9, 12, 0.6f, 1.2f},   {13, 24, 0.7f, 0.5f},  {25, 30, 0.7f, 1.6f},
    {31, 31, 1.0f, 1.2f},  {32, 34, 0.8f, 1.0f},  {35, 35, 2.0f, 0.3f},
    {36, 36, 1.0f, 0.4f},  {37, 37, 1.0f, 0.3f},  {38, 38, 0.6f, 0.3f},
    {39, 39, 0.3f, 0.1f},  {40, 40, 0.6f, 0.3f},  {41, 41, 0.6f, 0.6f},
    {42, 42, 0.6f, 0.4f},  {43, 43, 1.0f, 0.4f},  {44, 44, 1.0f, 0.4f},
    {45, 45, 0.5f, 0.3f},  {46, 46, 1.0f, 0.3f},  {47, 47, 0.7f, 0.2f},
};

using Weights = std::array<float, kEmbeddingDim>;

constexpr Weights weights_of(SimilarityProfile profile) {
  Weights w{};
  for (const WeightRun& run : kWeightRuns) {
    for (size_t i = run.first; i <= run.last; ++i) {
      // Any profile other than kDefault reads the timbre column.
      w[i] = profile == SimilarityProfile::kDefault ? run.default_weight
                                                    : run.timbre_weight;
    }
  }
  return w;
}

constexpr Weights kDefaultWeights = weights_of(SimilarityProfile::kDefault);
constexpr Weights kTimbreWeights = weights_of(SimilarityProfile::kTimbre);

// The order must match SimilarityProfile's enumerators, because a matching name's index is cast
// straight to the enum and the message lists the names in this order.
constexpr std::string_view kProfileNames[] = {"default", "timbre"};

// Distance at which similarity reaches 0.
constexpr float kSimilarityScale = 0.38f;

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

std::optional<SimilarityProfile> similarity_profile_from_name(
    std::string_view name) {
  for (size_t i = 0; i < std::size(kProfileNames); ++i) {
    if (ascii_iequals(name, kProfileNames[i])) {
      return static_cast<SimilarityProfile>(i);
    }
  }
  return std::nullopt;
}

std::string unknown_profile_message(std::string_view name) {
  std::string quoted = "\"";
  for (const char ch : name) {
    const auto byte = static_cast<unsigned char>(ch);
    // Bytes at or above 0x80 reach default and are copied unchanged, so multi-byte UTF-8 passes
    // through intact.
    switch (ch) {
      case '"': quoted += "\\\""; break;
      case '\\': quoted += "\\\\"; break;
      case '\n': quoted += "\\n"; break;
      case '\r': quoted += "\\r"; break;
      case '\t': quoted += "\\t"; break;
      case '\0': quoted += "\\0"; break;
      default:
        if (byte < 0x20 || byte == 0x7F) {
          static constexpr char kHex[] = "0123456789abcdef";
          quoted += "\\u{";
          if (byte >= 0x10) quoted += kHex[byte >> 4];
          quoted += kHex[byte & 0xF];
          quoted += "}";
        } else {
          quoted += ch;
        }
    }
  }
  quoted += "\"";
  std::string valid;
  for (std::string_view profile : kProfileNames) {
    if (!valid.empty()) valid += ", ";
    valid += profile;
  }
  return "unknown similarity profile " + quoted + "; valid profiles: " + valid;
}

float embedding_distance(std::span<const float> a, std::span<const float> b,
                         SimilarityProfile profile) {
  const size_t n = std::min(a.size(), b.size());
  if (n == 0) return 1.0f;
  // Any other length uses equal weights, so a 48-value a compared with a longer b is also
  // unweighted.
  const bool weighted = a.size() == kEmbeddingDim && b.size() == kEmbeddingDim;
  const Weights& weights = profile == SimilarityProfile::kDefault
                               ? kDefaultWeights
                               : kTimbreWeights;
  float sum = 0.0f, total_weight = 0.0f;
  for (size_t i = 0; i < n; ++i) {
    const float w = weighted ? weights[i] : 1.0f;
    const float d = finite_or_zero(a[i]) - finite_or_zero(b[i]);
    sum += w * d * d;
    total_weight += w;
  }
  if (!(total_weight > 0.0f)) return 1.0f;
  // Clamping before the square root caps the distance at 1. Components that differ by 0.5
  // everywhere under equal weights give sqrt(0.25) = 0.5.
  return std::sqrt(clamp01(sum / total_weight));
}

float similarity(std::span<const float> a, std::span<const float> b,
                 SimilarityProfile profile) {
  // A distance of 0.19 gives 0.5, and any distance of 0.38 or more gives 0.
  return clamp01(1.0f - embedding_distance(a, b, profile) / kSimilarityScale);
}

}  // namespace kivolt
