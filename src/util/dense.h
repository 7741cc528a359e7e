// Dense single-precision matrix products on Eigen, for the filter-bank and
// transform products of the spectral features.
//
// Thread safety: pure functions.
#pragma once

#include "util/matrix.h"

namespace kivolt {

// a · b for a (m, k) and b (k, n); the caller guarantees a.cols == b.rows.
Matrix<float> matmul(MatrixView<float> a, MatrixView<float> b);

}  // namespace kivolt
