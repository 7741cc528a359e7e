/*
 * Checks that weighting names are exactly one letter in either case, and that weighting an empty
 * spectrogram keeps its shape.
 */
#include "core/notation/weighting.h"

#include <gtest/gtest.h>

namespace kivolt {
namespace {

TEST(ParseWeighting, OneLetterInEitherCase) {
  EXPECT_EQ(parse_weighting("a").value(), Weighting::kA);
  EXPECT_EQ(parse_weighting("Z").value(), Weighting::kZ);
  // Empty text, a letter with no weighting, two letters and a two-byte non-ASCII string all fail
  // naming kind.
  for (const char* kind : {"", "E", "AA", "\xc3\xa1"}) {
    const Result<Weighting> r = parse_weighting(kind);
    ASSERT_TRUE(r.is_error()) << kind;
    EXPECT_EQ(r.error().param(), "kind");
  }
}

TEST(PerceptualWeighting, EmptySpectrogramStaysEmpty) {
  const float freqs[] = {100.0f};
  const Matrix<float> out =
      perceptual_weighting(MatrixView<float>{nullptr, 0, 5}, freqs, "A")
          .value();
  EXPECT_EQ(out.rows, 0u);
  EXPECT_EQ(out.cols, 5u);
}

}  // namespace
}  // namespace kivolt
