// Filter-bank products accumulated one input row at a time: every sum keeps
// its terms in row order while the frames run in vectors.
//
// Without fused multiply-adds every vector width gives the same values.
//
// Thread safety: pure function; the flush of subnormal values is the calling
// thread's own, and ends with the call.
#pragma once

#include <cstddef>

namespace kivolt {

// For every sum j < n_sums and frame i < n:
//   sums[j * sums_stride + i] += weights[k * n_sums + j] * rows[k * row_stride + i]
// for k = 0, 1, ..., n_rows - 1 in that order, each product rounded and
// added on its own, with values below float's normal range (1.2e-38) taken
// and given as zero, as in the analysis: the weights far from a band are
// tiny, and their products with the quiet bins of a spectrum would cost a
// microcode assist each (a chroma product ran six times slower on music).
// A sum changes only where it stays below about 1e-30. weights is
// n_rows × n_sums (row k holds every sum's weight of input row k); sums do
// not overlap weights or rows.
void add_bank_product(const float* weights, size_t n_sums, const float* rows,
                      size_t n_rows, size_t row_stride, size_t n, float* sums,
                      size_t sums_stride);

}  // namespace kivolt
