#include "util/scaled_add.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <vector>

#include "test_signals.h"

namespace kivolt {
namespace {

// Every shape the kernel splits differently: whole and partial vectors of
// frames, sums in groups and left over, padded rows and sums.
TEST(BankProduct, MatchesTheSumInRowOrderBitForBit) {
  struct Shape {
    size_t n_sums, n_rows, n, row_stride, sums_stride;
  };
  for (const Shape& shape : {Shape{12, 1025, 64, 64, 64}, Shape{2, 513, 37, 40, 50},
                             Shape{5, 7, 16, 16, 16}, Shape{1, 3, 5, 9, 5},
                             Shape{4, 0, 20, 20, 20}}) {
    const std::vector<float> weights =
        random_signal(shape.n_rows * shape.n_sums, 3);
    const std::vector<float> rows =
        random_signal(shape.n_rows * shape.row_stride + 1, 4);
    std::vector<float> sums = random_signal(shape.n_sums * shape.sums_stride, 5);
    std::vector<float> expected = sums;
    for (size_t j = 0; j < shape.n_sums; ++j) {
      for (size_t i = 0; i < shape.n; ++i) {
        float& sum = expected[j * shape.sums_stride + i];
        for (size_t k = 0; k < shape.n_rows; ++k) {
          const float term = weights[k * shape.n_sums + j] *
                             rows[k * shape.row_stride + i];
          sum = sum + term;
        }
      }
    }
    add_bank_product(weights.data(), shape.n_sums, rows.data(), shape.n_rows,
                     shape.row_stride, shape.n, sums.data(), shape.sums_stride);
    // Bitwise, padding included: the kernel writes only frames below n.
    for (size_t i = 0; i < sums.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(sums[i]),
                std::bit_cast<uint32_t>(expected[i]))
          << "sums " << shape.n_sums << " rows " << shape.n_rows << " at " << i;
    }
  }
}

}  // namespace
}  // namespace kivolt
