// Transposed copies of complex float32 elements between a set of rows and
// a set of columns, such as the frames of a spectrogram and its bins' rows.
//
// A plain loop over one side reads or writes a new cache line, and often a
// new page, for every element; here the copy runs in square blocks whose
// lines and pages stay cached while the block is done, four by four
// elements in vector registers where the processor has them. Only copies:
// the values are the elements' own, bit for bit.
//
// Thread safety: pure function.
#pragma once

#include <complex>
#include <cstddef>

namespace kivolt {

// How the rows of `to` are written.
enum class TransposeStores {
  // Through the caches, for rows read again soon.
  kCached,
  // Past the caches where the processor can, for rows of a large result
  // that nothing reads soon, such as a fresh spectrogram: a line is then
  // written without being read in first.
  kStreaming,
};

// to[c][r] = from[r][c] for every r < rows and c < cols, where from[r] and
// to[c] point to the first elements of the rows; no row of `to` overlaps a
// row of `from`.
void transpose(size_t rows, size_t cols,
               const std::complex<float>* const* from,
               std::complex<float>* const* to,
               TransposeStores stores = TransposeStores::kCached);

}  // namespace kivolt
