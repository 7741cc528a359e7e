/*
 * Checks that f0_harmonics reads each frame's input column at f0 times each harmonic,
 * interpolating along the row frequencies. Results come out as one row per harmonic and one column
 * per frame. Targets above the grid take the top row's value, and unvoiced frames keep the fill.
 * It also checks the errors for a wrong f0 count, too few frequencies and an input without rows.
 */
#include "core/harmonic/f0_harmonics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace kivolt {
namespace {

// 4 rows × 3 frames: row r holds 10 r + t.
const Matrix<float> kF0Input{4, 3, {0, 1, 2, 10, 11, 12, 20, 21, 22, 30, 31, 32}};
const std::vector<float> kF0Hz = {0, 100, 200, 300};
const std::vector<float> kHarmonics = {1, 2};

TEST(F0Harmonics, InterpolatesEachFramesHarmonics) {
  Result<Matrix<float>> out =
      f0_harmonics(kF0Input, kF0Hz, std::vector<float>{50, 150, 300}, kHarmonics, -1.0f);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out.value().rows, 2u);
  // Frame 0: 50 Hz -> 5, 100 Hz -> 10. Frame 1: 150 -> 16, 300 -> top, 31.
  // Frame 2: 300 -> top 32; 600 -> top 32 (the top value, not the fill).
  EXPECT_EQ(out.value().data, (std::vector<float>{5, 16, 32, 10, 31, 32}));
}

TEST(F0Harmonics, UnvoicedFramesKeepTheFill) {
  Result<Matrix<float>> out = f0_harmonics(
      kF0Input, kF0Hz, std::vector<float>{0, NAN, -5}, kHarmonics, -1.0f);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().data, (std::vector<float>(6, -1.0f)));
}

TEST(F0Harmonics, OneFundamentalPerFrame) {
  Result<Matrix<float>> out =
      f0_harmonics(kF0Input, kF0Hz, std::vector<float>{100, 100}, kHarmonics, 0.0f);
  ASSERT_TRUE(out.is_error());
  EXPECT_EQ(out.error().message(), "Shape mismatch: expected 3, got 2");
}

TEST(F0Harmonics, NothingToReadIsAnError) {
  // Two frequencies for four input rows is a shape mismatch.
  EXPECT_EQ(f0_harmonics(kF0Input, std::vector<float>{0, 100}, std::vector<float>(3, 100.0f),
                         kHarmonics, 0.0f)
                .error()
                .kind(),
            ErrorKind::kShapeMismatch);
  const Matrix<float> no_rows{0, 2, {}};
  // With no rows, a voiced frame has nothing to read and fails naming s.
  EXPECT_EQ(f0_harmonics(no_rows, {}, std::vector<float>{100, 0}, kHarmonics, 0.0f)
                .error()
                .param(),
            "s");
  // With every frame unvoiced, no rows are read, so the call succeeds with 2 harmonics × 2 frames
  // of fill.
  Result<Matrix<float>> unvoiced =
      f0_harmonics(no_rows, {}, std::vector<float>{0, 0}, kHarmonics, 0.0f);
  ASSERT_TRUE(unvoiced.ok());
  EXPECT_EQ(unvoiced.value().data, (std::vector<float>(4, 0.0f)));
}

}  // namespace
}  // namespace kivolt
