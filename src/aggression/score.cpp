/*
 * Turns the 34 evidence values into the rank model's 39 features, each scaled into [0, 1], and
 * scores them. rank_features fills the direct features first, then derives forcefulness and
 * harshness composites from them. score_evidence rejects non-finite input and fills the
 * descriptive sub-scores. Only for confident material does it blend the model's logistic
 * probability, its tree sum and a harshness term into the score.
 */
#include "aggression/score.h"

#include <algorithm>
#include <cmath>

#include "rhythm/tempo_class.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

constexpr float kLn11 = 2.3978953f;
constexpr float kLn10 = 2.3025851f;
// Below this share of active, tonal material no score is given.
constexpr float kMinConfidence = 0.1f;

}  // namespace

RankFeatures rank_features(const AggressionEvidence& e) {
  RankFeatures x{};
  // Direct scalings divide by a ceiling and clamp: a crest median of 10 dB gives 0.5, and 20 dB or
  // more gives 1.
  x[0] = clamp01(e[kCrestMedian] / 20.0f);
  x[1] = clamp01(e[kCrestP90] / 20.0f);
  x[2] = clamp01(e[kRoughnessMedian] / 0.15f);
  x[3] = clamp01(e[kRoughnessP90] / 0.15f);
  // tanh keeps the MFCC means inside (0, 1) without a hard clip; an MFCC 0 mean of -180 maps to
  // 0.5.
  x[4] = 0.5f + 0.5f * std::tanh((e[kMfcc0Mean] + 180.0f) / 120.0f);
  x[5] = 0.5f + 0.5f * std::tanh(e[kMfcc2Mean] / 30.0f);
  for (size_t b = 0; b < 5; ++b) x[6 + b] = clamp01(e[kBandSpreadMean0 + b] / 5.0f);
  x[11] = clamp01((e[kCentroidMean] - 500.0f) / 4500.0f);
  x[12] = clamp01((e[kSpreadMean] - 500.0f) / 3500.0f);
  x[13] = tempo_class(e[kTempo]);
  x[14] = clamp01(e[kOnsetRate] / 12.0f);
  x[15] = clamp01(e[kDanceability]);
  x[16] = clamp01(e[kGridRegularity]);
  x[17] = clamp01(e[kRmsRangeDb] / 30.0f);
  x[18] = clamp01(e[kEnergy]);
  x[19] = clamp01(e[kHfRatioMedian] / 0.35f);
  x[20] = clamp01(e[kHfRatioP90] / 0.35f);
  x[21] = clamp01(e[kHfFlatnessMedian]);
  // A rise of 10 maps to exactly 1, since log(11) divided by kLn11 is 1; negative rises count as
  // 0.
  x[22] = clamp01(std::log(1.0f + std::max(e[kHfRiseP90], 0.0f)) / kLn11);
  x[29] = clamp01(e[kStrongOnsetRate] / 15.0f);
  x[30] = clamp01(0.5f * e[kStrongOnsetCv]);
  x[31] = clamp01(0.5f * e[kOnsetMedian]);
  x[32] = clamp01(0.25f * e[kOnsetP90]);
  // Ratios at or below 1 give 0, and a ratio of 10 gives 1.
  x[33] = clamp01(std::log(std::max(e[kRmsRatio], 1.0f)) / kLn10);
  for (size_t k = 0; k < 4; ++k) x[34 + k] = clamp01(e[kPeakConcentrationMedian + k]);
  x[38] = clamp01(e[kWindowProductTop]);
  // The composite features read the ones above.
  const float forcefulness = (x[31] + ((1.0f - x[0]) + x[29])) / 3.0f;
  // Low peak concentration and a high share and flatness of high-band energy all raise harshness.
  // For example, an onset median feature of 0.6, a crest feature of 0.4 and a strong-onset rate
  // feature of 0.3 give forcefulness (0.6 + 0.6 + 0.3) / 3 = 0.5.
  const float harshness = ((1.0f - x[34]) + (x[19] + x[21])) / 3.0f;
  x[23] = forcefulness;
  x[24] = harshness * forcefulness;
  x[25] = x[3] * forcefulness;
  x[26] = harshness;
  x[27] = (1.0f - harshness) * (x[15] * x[16]);
  x[28] = x[3];
  return x;
}

Result<AggressionAnalysis> score_evidence(const AggressionEvidence& e,
                                          const RankModel* model) {
  // clamp01 maps NaN to 0, so a NaN is looked for in the evidence itself
  // before it could vanish into a clamped feature.
  const RankFeatures x = rank_features(e);
  const auto nan = [](float v) { return std::isnan(v); };
  const auto infinite = [](float v) { return !std::isfinite(v); };
  if (std::any_of(e.begin(), e.end(), nan) ||
      std::any_of(x.begin(), x.end(), infinite)) {
    return KivoltError::model_error(
        "aggression evidence contains non-finite values");
  }
  AggressionAnalysis a;
  // The sub-scores are set before the confidence gate, so a low-confidence result still carries
  // them, with aggression_score left empty.
  a.confidence = clamp01(e[kActivity]);
  a.forcefulness = x[23];
  a.harshness = x[26];
  a.tension = x[3];
  a.rhythm = ((x[15] + x[14]) + x[16]) / 3.0f;
  if (a.confidence < kMinConfidence) return a;
  // The shipped model is decoded only for confident material, so a broken artifact never fails an
  // inactive track.
  if (model == nullptr) {
    const auto& shipped = shipped_rank_model();
    if (const auto* text = std::get_if<std::string>(&shipped)) {
      return KivoltError::model_error("invalid aggression rank model: " + *text);
    }
    model = &std::get<RankModel>(shipped);
  }
  const float p = model->linear_probability(x);
  // For example, weights 0.2 and 0.8 with p = 0.6, a tree sum of 0.7, a harshness weight of 0.1
  // and harshness 0.8 give 0.12 + 0.56 + 0.03 = 0.71; harshness below 0.5 pulls the score down.
  a.aggression_score =
      clamp01((model->linear_weight * p +
               model->tree_weight * clamp01(model->tree_sum(x))) +
              model->harshness_weight * (a.harshness - 0.5f));
  return a;
}

}  // namespace kivolt
