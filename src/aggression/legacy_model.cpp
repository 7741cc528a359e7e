/*
 * Scores a 48-value track embedding with a logistic model. aggression_score checks the optional
 * version, the length and that every value is finite, then asks the model from legacy_model for
 * the positive-class probability. The model is built on first use, and either the model or the
 * text of its load error is kept for the rest of the process.
 */
#include "aggression/legacy_model.h"

#include <algorithm>
#include <cmath>

#include "aggression/assets/shipped_artifacts.h"
#include "similarity/embedding_layout.h"

namespace kivolt {
namespace {

std::string embedding_values(size_t n) {
  return std::to_string(n) + " embedding values";
}

}  // namespace

const std::variant<models::LogisticRegression, std::string>& legacy_model() {
  // A function-local static is initialised once, even under concurrent first calls. Storing a
  // failed read as text means later calls report the same error without reading the artifact
  // again.
  static const std::variant<models::LogisticRegression, std::string> model =
      []() -> std::variant<models::LogisticRegression, std::string> {
    auto read = models::LogisticRegression::from_artifact(
        legacy_aggression_artifact(), kLegacyAggressionSchema);
    if (auto* e = std::get_if<models::ArtifactError>(&read)) return e->text();
    return std::move(std::get<models::LogisticRegression>(read));
  }();
  return model;
}

Result<float> aggression_score(std::span<const float> embedding,
                               std::optional<uint32_t> embedding_version) {
  // An absent version skips this check; only a present, different version is rejected.
  if (embedding_version && *embedding_version != kEmbeddingVersion) {
    return KivoltError::invalid_parameter(
        "embedding_version", "expected version " +
                                 std::to_string(kEmbeddingVersion) + ", got " +
                                 std::to_string(*embedding_version));
  }
  if (embedding.size() != kEmbeddingDim) {
    return KivoltError::shape_mismatch(embedding_values(kEmbeddingDim),
                                       embedding_values(embedding.size()));
  }
  if (!std::all_of(embedding.begin(), embedding.end(),
                   [](float v) { return std::isfinite(v); })) {
    return KivoltError::invalid_parameter("embedding",
                                          "all values must be finite");
  }
  // The model is touched only after the input checks pass, so bad input is reported before any
  // load error.
  const auto& loaded = legacy_model();
  if (const auto* text = std::get_if<std::string>(&loaded)) {
    return KivoltError::model_error("invalid aggression model: " + *text);
  }
  const auto p = std::get<models::LogisticRegression>(loaded)
                     .predict_positive_proba(embedding);
  if (const auto* text = std::get_if<std::string>(&p)) {
    return KivoltError::model_error("aggression inference failed: " + *text);
  }
  return std::get<float>(p);
}

}  // namespace kivolt
