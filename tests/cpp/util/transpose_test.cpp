#include "util/transpose.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

namespace kivolt {
namespace {

// 37 x 70 elements: blocks of 32 and tiles of 4 in part on both sides; the
// rows of `to` lie in one buffer at a stride of an odd number of elements,
// so that every other row starts off the 16-byte alignment of streaming
// stores.
class TransposeStoresTest : public testing::TestWithParam<TransposeStores> {};

TEST_P(TransposeStoresTest, CopiesEveryElementToItsMirroredPlace) {
  constexpr size_t kRows = 37, kCols = 70, kToStride = kRows + 2;
  std::vector<std::complex<float>> source(kRows * kCols);
  for (size_t i = 0; i < source.size(); ++i) {
    source[i] = {static_cast<float>(i), -static_cast<float>(i) - 0.5f};
  }
  std::vector<std::complex<float>> target(kCols * kToStride + 1, {-1.0f, -1.0f});
  std::vector<const std::complex<float>*> from(kRows);
  for (size_t r = 0; r < kRows; ++r) from[r] = source.data() + r * kCols;
  std::vector<std::complex<float>*> to(kCols);
  for (size_t c = 0; c < kCols; ++c) to[c] = target.data() + 1 + c * kToStride;
  transpose(kRows, kCols, from.data(), to.data(), GetParam());

  for (size_t c = 0; c < kCols; ++c) {
    for (size_t r = 0; r < kToStride; ++r) {
      const std::complex<float> want =
          r < kRows ? source[r * kCols + c] : std::complex<float>(-1.0f, -1.0f);
      ASSERT_EQ(target[1 + c * kToStride + r], want) << c << ", " << r;
    }
  }
  EXPECT_EQ(target[0], std::complex<float>(-1.0f, -1.0f));
}

INSTANTIATE_TEST_SUITE_P(Stores, TransposeStoresTest,
                         testing::Values(TransposeStores::kCached,
                                         TransposeStores::kStreaming));

}  // namespace
}  // namespace kivolt
