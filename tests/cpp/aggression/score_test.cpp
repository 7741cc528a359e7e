/*
 * Checks score_evidence and rank_features using the shipped rank model. It covers the activity
 * gate on the score, folding tempo into one octave, rejecting non-finite evidence, and the exact
 * blend of the linear, tree and harshness terms. typical() gives each test a finite baseline to
 * change one field at a time.
 */
#include "aggression/score.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "aggression/assets/shipped_artifacts.h"

namespace kivolt {
namespace {

// Every field is 0.3, except a 120 BPM tempo and an activity of 0.5, which is above the gate used
// below.
AggressionEvidence typical() {
  AggressionEvidence e{};
  e.fill(0.3f);
  e[kTempo] = 120.0f;
  e[kActivity] = 0.5f;
  return e;
}

// At activity 0.05 there is no aggression score, and confidence equals the activity. The
// sub-scores are still set and equal fixed entries of the rank features. At activity 1.7,
// confidence is clamped to 1.
TEST(AggressionScore, InactiveMaterialHasNoScoreButSubScores) {
  AggressionEvidence e = typical();
  e[kActivity] = 0.05f;
  const AggressionAnalysis a = score_evidence(e).value();
  EXPECT_FALSE(a.aggression_score);
  EXPECT_FLOAT_EQ(a.confidence, 0.05f);
  const RankFeatures x = rank_features(e);
  EXPECT_FLOAT_EQ(a.forcefulness, x[23]);
  EXPECT_FLOAT_EQ(a.harshness, x[26]);
  EXPECT_FLOAT_EQ(a.tension, x[3]);
  EXPECT_FLOAT_EQ(a.rhythm, ((x[15] + x[14]) + x[16]) / 3.0f);
  e[kActivity] = 1.7f;
  const AggressionAnalysis active = score_evidence(e).value();
  EXPECT_EQ(active.confidence, 1.0f);
  ASSERT_TRUE(active.aggression_score);
  EXPECT_GE(*active.aggression_score, 0.0f);
  EXPECT_LE(*active.aggression_score, 1.0f);
}

// Both expected values fit log2(folded / 60) / log2(3). 240 is halved to 120, giving 1 / log2 3 ≈
// 0.6309. 45 is doubled to 90, giving log2 1.5 / log2 3. A tempo of 0 gives 0.
TEST(AggressionScore, TempoClassFoldsIntoOneOctaveRange) {
  AggressionEvidence e = typical();
  e[kTempo] = 240.0f;
  EXPECT_NEAR(rank_features(e)[13], 0.6309f, 1e-4f);
  e[kTempo] = 0.0f;
  EXPECT_EQ(rank_features(e)[13], 0.0f);
  e[kTempo] = 45.0f;  // doubled to 90
  EXPECT_NEAR(rank_features(e)[13], std::log2(1.5f) / std::log2(3.0f), 1e-6f);
}

// The error comes from checking the evidence, so a NaN never reaches the model.
TEST(AggressionScore, NaNEvidenceFailsBeforeTheModel) {
  AggressionEvidence e = typical();
  e[kCrestMedian] = std::numeric_limits<float>::quiet_NaN();
  const auto r = score_evidence(e);
  ASSERT_TRUE(r.is_error());
  EXPECT_EQ(r.error().message(),
            "Genre model error: aggression evidence contains non-finite values");
}

// Swaps in a single stump tree to make the tree term known. With crest 10, 10 / 20 = 0.5 equals
// the threshold and goes left to 0.25. With crest 10.5 the value goes right to 0.75.
TEST(AggressionScore, ScoreBlendsLinearTreesAndHarshness) {
  RankModel m = std::get<RankModel>(decode_rank_model(
      rank_model_artifact(), kRankModelBodyBytes, kRankModelSchema));
  // One stump on x0 = clamp(E0 / 20): a value equal to the threshold goes left.
  RankNode root{0.5f, 0.0f, 1, 2, 0, false};
  RankNode left{0.0f, 0.25f, 0, 0, 255, true};
  RankNode right{0.0f, 0.75f, 0, 0, 255, true};
  m.trees = {{root, left, right}};
  AggressionEvidence e = typical();
  e[kCrestMedian] = 10.0f;
  const RankFeatures x = rank_features(e);
  const float p = m.linear_probability(x);
  const float expected = std::clamp(
      (m.linear_weight * p + m.tree_weight * 0.25f) +
          m.harshness_weight * (x[26] - 0.5f),
      0.0f, 1.0f);
  EXPECT_FLOAT_EQ(*score_evidence(e, &m).value().aggression_score, expected);
  e[kCrestMedian] = 10.5f;
  EXPECT_FLOAT_EQ(m.tree_sum(rank_features(e)), 0.75f);
}

}  // namespace
}  // namespace kivolt
