#include "core/harmonic/interp_harmonics.h"

#include <gtest/gtest.h>

#include <vector>

namespace kivolt {
namespace {

// 4 rows × 2 frames: row r holds 10 r + t.
const Matrix<float> kInterpInput{4, 2, {0, 1, 10, 11, 20, 21, 30, 31}};
const std::vector<float> kInterpHz = {0, 100, 200, 300};

TEST(InterpHarmonics, FirstHarmonicIsTheInputButTheTopRow) {
  Result<Matrix<float>> out = interp_harmonics(kInterpInput, kInterpHz, std::vector<float>{1.0f}, -1.0f);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out.value().rows, 4u);
  EXPECT_EQ(out.value().data,
            (std::vector<float>{0, 1, 10, 11, 20, 21, -1, -1}));
}

TEST(InterpHarmonics, SecondHarmonicAndTargetsBeyondTheGrid) {
  Result<Matrix<float>> out =
      interp_harmonics(kInterpInput, kInterpHz, std::vector<float>{2.0f, 0.25f}, -1.0f);
  ASSERT_TRUE(out.ok());
  ASSERT_EQ(out.value().rows, 8u);
  // Harmonic 2: targets 0, 200, 400, 600; harmonic 0.25: 0, 25, 50, 75.
  EXPECT_EQ(out.value().data,
            (std::vector<float>{0, 1, 20, 21, -1, -1, -1, -1,  //
                                0, 1, 2.5f, 3.5f, 5, 6, 7.5f, 8.5f}));
}

TEST(InterpHarmonics, BelowAFlatStartKeepsTheFill) {
  // Targets below the grid bracket rows 0 and 1, which do not rise here.
  const std::vector<float> flat = {50, 50, 150, 250};
  Result<Matrix<float>> out = interp_harmonics(kInterpInput, flat, std::vector<float>{0.5f}, -1.0f);
  ASSERT_TRUE(out.ok());
  // Targets 25, 25, 75 (a quarter from row 1 to 2), 125 (three quarters).
  EXPECT_EQ(out.value().data,
            (std::vector<float>{-1, -1, -1, -1, 12.5f, 13.5f, 17.5f, 18.5f}));
}

TEST(InterpHarmonics, UnsortedGridIsScannedRowByRow) {
  const std::vector<float> unsorted = {0, 200, 100, 50};
  Result<Matrix<float>> out =
      interp_harmonics(kInterpInput, unsorted, std::vector<float>{1.5f}, -1.0f);
  ASSERT_TRUE(out.ok());
  // Target 0 brackets rows 0 and 1; for 300, 150 and 75 the last row at or
  // below is row 3 (50 Hz), the top row, so they keep the fill.
  EXPECT_EQ(out.value().data,
            (std::vector<float>{0, 1, -1, -1, -1, -1, -1, -1}));
}

TEST(InterpHarmonics, TooFewFrequenciesIsAShapeMismatch) {
  EXPECT_EQ(interp_harmonics(kInterpInput, std::vector<float>{0, 100}, std::vector<float>{1.0f}, 0.0f)
                .error()
                .kind(),
            ErrorKind::kShapeMismatch);
}

}  // namespace
}  // namespace kivolt
