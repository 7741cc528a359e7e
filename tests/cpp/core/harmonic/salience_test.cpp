#include "core/harmonic/salience.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kivolt {
namespace {

// 5 rows × 2 frames: row r holds 10 r + t.
const Matrix<float> kSalienceInput{5, 2, {0, 1, 10, 11, 20, 21, 30, 31, 40, 41}};
const std::vector<float> kSalienceHz = {0, 100, 200, 300, 400};

TEST(Salience, WeightedSumOfTheNearestRows) {
  const std::vector<float> weights = {0.5f};
  Result<Matrix<float>> out =
      salience(kSalienceInput, kSalienceHz, std::vector<float>{1, 2}, std::span<const float>(weights));
  ASSERT_TRUE(out.ok());
  // Row 0 (0 Hz) stays 0. Row 1: 0.5 * row 1 + row 2. Row 2: 0.5 * row 2 +
  // row 4. Rows 3 and 4: 0.5 * own + row 4 (nearest to 600 and 800).
  EXPECT_EQ(out.value().data,
            (std::vector<float>{0, 0, 25, 26.5f, 50, 51.5f, 55, 56.5f, 60, 61.5f}));
}

TEST(Salience, TiesGoToTheLowerRow) {
  // 1.5 * 100 = 150 lies halfway between rows 1 and 2.
  Result<Matrix<float>> out =
      salience(kSalienceInput, kSalienceHz, std::vector<float>{1.5f}, std::nullopt);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().at(1, 0), 10.0f);
}

TEST(Salience, NanFrequencyOrHarmonicIsAnError) {
  std::vector<float> freqs = kSalienceHz;
  freqs[3] = NAN;
  EXPECT_EQ(salience(kSalienceInput, freqs, std::vector<float>{1}, std::nullopt).error().param(),
            "freqs");
  EXPECT_EQ(salience(kSalienceInput, kSalienceHz, std::vector<float>{NAN}, std::nullopt).error().param(),
            "freqs");
  EXPECT_EQ(salience(kSalienceInput, std::vector<float>{0, 1}, std::vector<float>{1}, std::nullopt)
                .error()
                .kind(),
            ErrorKind::kShapeMismatch);
}

}  // namespace
}  // namespace kivolt
