#include "util/scaled_add.h"

#include <cstring>

#include "util/subnormals.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Frames whose sums stay in vector registers while the rows stream past.
constexpr size_t kLanes = 16;
// Sums accumulated side by side: their additions do not wait on each other.
constexpr size_t kSumsAtOnce = 4;

struct BankProduct {
  const float* weights;
  size_t n_sums;
  const float* rows;
  size_t n_rows;
  size_t row_stride;
  float* sums;
  size_t sums_stride;
};

// kLanes floats (GCC vector extensions): narrower processors split it into
// the vectors they have.
typedef float Floats __attribute__((vector_size(kLanes * sizeof(float))));

// Sums j ... j + G - 1 over frames i ... i + kLanes - 1.
template <size_t G>
[[gnu::always_inline]] inline void add_tile(const BankProduct& p, size_t j,
                                            size_t i) {
  Floats acc[G];
  for (size_t g = 0; g < G; ++g) {
    std::memcpy(&acc[g], p.sums + (j + g) * p.sums_stride + i, sizeof(Floats));
  }
  for (size_t k = 0; k < p.n_rows; ++k) {
    Floats row;
    std::memcpy(&row, p.rows + k * p.row_stride + i, sizeof(Floats));
    const float* w = p.weights + k * p.n_sums + j;
    for (size_t g = 0; g < G; ++g) acc[g] += w[g] * row;
  }
  for (size_t g = 0; g < G; ++g) {
    std::memcpy(p.sums + (j + g) * p.sums_stride + i, &acc[g], sizeof(Floats));
  }
}

}  // namespace

KIVOLT_VECTOR_VERSIONS void add_bank_product(
    const float* weights, size_t n_sums, const float* rows, size_t n_rows,
    size_t row_stride, size_t n, float* sums, size_t sums_stride) {
  const SubnormalsFlushed flushed;
  const BankProduct p{weights, n_sums, rows, n_rows, row_stride, sums,
                      sums_stride};
  const size_t whole = n - n % kLanes;
  for (size_t i = 0; i < whole; i += kLanes) {
    size_t j = 0;
    for (; j + kSumsAtOnce <= n_sums; j += kSumsAtOnce) {
      add_tile<kSumsAtOnce>(p, j, i);
    }
    for (; j < n_sums; ++j) add_tile<1>(p, j, i);
  }
  // The frames short of a vector: row by row, so that no sum waits on its
  // own previous addition for the next.
  for (size_t k = 0; k < n_rows; ++k) {
    for (size_t j = 0; j < n_sums; ++j) {
      const float w = weights[k * n_sums + j];
      for (size_t i = whole; i < n; ++i) {
        sums[j * sums_stride + i] += w * rows[k * row_stride + i];
      }
    }
  }
}

}  // namespace kivolt
