// Scoring the aggression evidence: the rank model's 39 features, the score,
// its confidence and four descriptive sub-scores.
//
// Thread safety: pure; the shared model is decoded once under a guard.
#pragma once

#include <optional>

#include "aggression/evidence.h"
#include "aggression/rank_model.h"
#include "error/kivolt_error.h"

namespace kivolt {

// The rank model the records name.
inline constexpr const char* kAggressionModelId = "aggression-rank-v3-sr22050";

struct AggressionAnalysis {
  std::optional<float> aggression_score;  // absent for inactive material
  float confidence = 0.0f;
  float forcefulness = 0.0f;
  float harshness = 0.0f;
  float tension = 0.0f;
  float rhythm = 0.0f;
};

// The rank model's features of the evidence, in model order.
RankFeatures rank_features(const AggressionEvidence& e);

// Scores with `model` (the shipped one when null).
// Errors: ModelError "aggression evidence contains non-finite values", or
// "invalid aggression rank model: {text}" when the model cannot be read.
Result<AggressionAnalysis> score_evidence(const AggressionEvidence& e,
                                          const RankModel* model = nullptr);

}  // namespace kivolt
