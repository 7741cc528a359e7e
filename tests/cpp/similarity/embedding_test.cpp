/*
 * Checks that embed turns an EmbeddingSource into a vector of values in [0, 1], with fixed
 * fallbacks for fields left empty or non-finite, and that embedding_distance, similarity and the
 * profile-name helpers handle equal, opposite, mismatched-length and empty vectors.
 */
#include "similarity/embedding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "similarity/distance.h"

namespace kivolt {
namespace {

TEST(Embedding, FallbacksOfAnEmptySource) {
  const Embedding e = embed(EmbeddingSource{});
  for (size_t i = 0; i < 13; ++i) EXPECT_EQ(e[i], 0.5f) << i;
  // A default source must still give a full vector: 0.5 is the neutral fallback in most slots,
  // while a tempo of 0 maps to 0 and slot 45 falls back to 1.
  EXPECT_EQ(e[35], 0.0f);  // bpm 0
  EXPECT_EQ(e[37], 0.5f);
  EXPECT_EQ(e[43], 0.5f);
  EXPECT_EQ(e[44], 0.5f);
  EXPECT_EQ(e[45], 1.0f);
  EXPECT_EQ(e[46], 0.5f);
}

TEST(Embedding, TempoClassKeyAndBeats) {
  EmbeddingSource s;
  s.bpm = 240.0f;
  s.key = "A minor";
  const std::vector<size_t> beats = {0, 10, 20, 30};
  s.beats = beats;
  Embedding e = embed(s);
  EXPECT_NEAR(e[35], 0.6309f, 1e-4f);
  EXPECT_NEAR(e[43], 1.0f, 1e-6f);
  EXPECT_NEAR(e[44], 0.5f, 1e-6f);
  // A minor gives 0 at slot 45 and Bb major gives 1, so that slot carries the mode; the key is
  // read after its leading spaces.
  EXPECT_EQ(e[45], 0.0f);
  EXPECT_EQ(e[38], 1.0f);
  s.key = "  Bb major";
  e = embed(s);
  EXPECT_EQ(e[43], 0.5f);
  EXPECT_EQ(e[45], 1.0f);
  s.key = "C\u2003MINOR";  // any Unicode white space; mode ignoring case
  EXPECT_EQ(embed(s)[45], 0.0f);
}

TEST(Embedding, NonFiniteInputsTakeFallbacksOrSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> mfcc = {inf, nan, 30.0f};
  EmbeddingSource s;
  s.mfcc_mean = mfcc;
  s.energy = nan;
  s.spectral_centroid_mean = inf;
  s.loudness_lufs = -inf;
  s.spectral_rolloff_mean = nan;
  const Embedding e = embed(s);
  EXPECT_EQ(e[0], 0.5f);
  EXPECT_EQ(e[1], 0.5f);
  // The finite third coefficient, 30, maps to 0.5 + 0.5·tanh(1), while the infinite and NaN ones
  // take the 0.5 fallback instead of saturating.
  EXPECT_NEAR(e[2], 0.5f + 0.5f * std::tanh(1.0f), 1e-6f);
  EXPECT_EQ(e[46], 0.5f);
  // Other infinite fields saturate to 1 or 0, and NaN fields fall back.
  EXPECT_EQ(e[31], 1.0f);
  EXPECT_EQ(e[39], 0.0f);
  EXPECT_EQ(e[33], 0.0f);
  for (float v : e) {
    EXPECT_GE(v, 0.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(Distance, ProfilesLengthsAndDegenerateInputs) {
  const std::vector<float> zeros(48, 0.0f), ones(48, 1.0f);
  EXPECT_EQ(embedding_distance(zeros, zeros, SimilarityProfile::kDefault), 0.0f);
  EXPECT_EQ(similarity(zeros, zeros, SimilarityProfile::kTimbre), 1.0f);
  EXPECT_FLOAT_EQ(embedding_distance(zeros, ones, SimilarityProfile::kDefault), 1.0f);
  EXPECT_EQ(similarity(zeros, ones, SimilarityProfile::kDefault), 0.0f);
  // Empty vectors count as maximally far apart rather than identical.
  EXPECT_EQ(embedding_distance({}, {}, SimilarityProfile::kDefault), 1.0f);
  // Other lengths: unweighted over the shorter one, whatever the profile.
  std::vector<float> a(10, 0.0f), b(12, 0.0f);
  a[0] = 1.0f;
  // The single difference over 10 shared entries gives sqrt(1/10), so the distance is the root
  // mean square over the shorter length.
  EXPECT_FLOAT_EQ(embedding_distance(a, b, SimilarityProfile::kTimbre),
                  std::sqrt(0.1f));
  EXPECT_EQ(embedding_distance(a, b, SimilarityProfile::kTimbre),
            embedding_distance(a, b, SimilarityProfile::kDefault));
  // Weighted: only index 35 differs, weight 2 of the default total.
  std::vector<float> c = zeros;
  c[35] = 1.0f;
  const float d_default = embedding_distance(zeros, c, SimilarityProfile::kDefault);
  const float d_timbre = embedding_distance(zeros, c, SimilarityProfile::kTimbre);
  EXPECT_GT(d_default, d_timbre);
  // Profile names are matched regardless of case.
  EXPECT_EQ(similarity_profile_from_name("TIMBRE"), SimilarityProfile::kTimbre);
  EXPECT_FALSE(similarity_profile_from_name("fast").has_value());
  // The name is quoted with its quote and newline escaped.
  EXPECT_EQ(unknown_profile_message("fa\"s\nt"),
            "unknown similarity profile \"fa\\\"s\\nt\"; valid profiles: "
            "default, timbre");
}

}  // namespace
}  // namespace kivolt
