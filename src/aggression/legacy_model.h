// The legacy aggression score: a logistic model over the 48-value track
// embedding, shipped in the module and read once per process.
//
// Thread safety: the model is read under a once-only guard and shared
// read-only afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "error/kivolt_error.h"
#include "models/logistic_regression.h"

namespace kivolt {

// The shipped legacy model, or the text of the error reading it gave; the
// same outcome for the life of the process.
const std::variant<models::LogisticRegression, std::string>& legacy_model();

// The legacy model's probability that the embedding is aggressive.
// Errors: InvalidParameter "embedding_version" for a version other than 2,
// ShapeMismatch "48 embedding values" for another length, InvalidParameter
// "embedding" for a non-finite value, ModelError when the model cannot be
// read or evaluated.
Result<float> aggression_score(std::span<const float> embedding,
                               std::optional<uint32_t> embedding_version);

}  // namespace kivolt
