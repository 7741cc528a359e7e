// The orthonormal type-II DCT as a matrix, for cepstral coefficients of mel
// spectra.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

#include "util/matrix.h"

namespace kivolt {

// The first n rows (n, size) of the orthonormal DCT-II of length `size`:
// row k, column i = cos(((2i + 1) (k pi)) / (2 size)) sqrt(w_k / size), with
// w_0 = 1 and w_k = 2 otherwise.
Matrix<float> dct_basis(size_t n, size_t size);

}  // namespace kivolt
