#include "util/transpose.h"

#include <gtest/gtest.h>

#include <complex>
#include <tuple>
#include <vector>

namespace kivolt {
namespace {

// rows x cols elements of `from`: 37 x 70 has blocks of 32 and tiles of 4 in
// part on both sides, 150 x 37 also more than two runs of a row of `to`. The
// rows of `to` lie in one buffer at a stride of an odd number of elements,
// so that they start at every place in a cache line and every other one off
// the 16-byte alignment of streaming stores.
struct TransposeShape {
  size_t rows;
  size_t cols;
};

class TransposeStoresTest
    : public testing::TestWithParam<std::tuple<TransposeStores, TransposeShape>> {};

TEST_P(TransposeStoresTest, CopiesEveryElementToItsMirroredPlace) {
  const auto [stores, shape] = GetParam();
  const size_t kRows = shape.rows, kCols = shape.cols, kToStride = (kRows + 2) | 1;
  std::vector<std::complex<float>> source(kRows * kCols);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = {static_cast<float>(i), -static_cast<float>(i) - 0.5f};
  }
  std::vector<std::complex<float>> target(kCols * kToStride + 1, {-1.0f, -1.0f});
  std::vector<const std::complex<float>*> from(kRows);
  for (size_t r = 0; r < kRows; ++r) from[r] = source.data() + r * kCols;
  std::vector<std::complex<float>*> to(kCols);
  for (size_t c = 0; c < kCols; ++c) to[c] = target.data() + 1 + c * kToStride;
  transpose(kRows, kCols, from.data(), to.data(), stores);

  for (size_t c = 0; c < kCols; ++c) {
    for (size_t r = 0; r < kToStride; ++r) {
      const std::complex<float> want =
          r < kRows ? source[r * kCols + c] : std::complex<float>(-1.0f, -1.0f);
      ASSERT_EQ(target[1 + c * kToStride + r], want) << c << ", " << r;
    }
  }
  EXPECT_EQ(target[0], std::complex<float>(-1.0f, -1.0f));
}

INSTANTIATE_TEST_SUITE_P(
    Stores, TransposeStoresTest,
    testing::Combine(testing::Values(TransposeStores::kCached,
                                     TransposeStores::kStreaming),
                     testing::Values(TransposeShape{37, 70},
                                     TransposeShape{150, 37})));

}  // namespace
}  // namespace kivolt
