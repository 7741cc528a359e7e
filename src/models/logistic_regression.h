// A binary logistic-regression classifier read from a model artifact: the
// container (magic "VOMBATIX", versions 1 and 2, a feature-schema identifier
// and a SHA-256 digest) around one logistic block.
//
// Thread safety: reading and prediction are pure; a model is immutable.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "models/artifact_error.h"

namespace kivolt::models {

// Identifies the features, in order, that a model was trained on.
using FeatureSchema = std::array<uint8_t, 32>;

class LogisticRegression {
 public:
  // Reads and verifies an artifact whose schema must be `expected`.
  static std::variant<LogisticRegression, ArtifactError> from_artifact(
      std::span<const uint8_t> bytes, const FeatureSchema& expected);

  // The probability of the positive class for one row of n_features values,
  // or the text of a model error ("expected 48 features, got 47", ...).
  std::variant<float, std::string> predict_positive_proba(
      std::span<const float> row) const;

  size_t n_features() const { return coefficients_.size(); }
  std::span<const float> coefficients() const { return coefficients_; }
  float intercept() const { return intercept_; }

  // Read from the artifact and kept as read; prediction does not use them.
  bool fit_intercept = false;
  float c = 0.0f;
  uint32_t max_iter = 0;
  float tol = 0.0f;
  uint32_t iterations_run = 0;

 private:
  std::vector<float> coefficients_;
  float intercept_ = 0.0f;

  friend std::variant<LogisticRegression, ArtifactError> read_logistic_block(
      std::span<const uint8_t> block);
};

}  // namespace kivolt::models
