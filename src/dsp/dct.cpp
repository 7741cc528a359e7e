/*
 * Fills an n × size matrix with the scaled cosines of the orthonormal DCT-II, so multiplying it by
 * a column of size values gives that column's first n coefficients.
 */
#include "dsp/dct.h"

#include <cmath>

#include "util/constants.h"

namespace kivolt {

Matrix<float> dct_basis(size_t n, size_t size) {
  Matrix<float> basis = Matrix<float>::zeros(n, size);
  const float length = static_cast<float>(size);
  for (size_t k = 0; k < n; ++k) {
    // Row 0 is scaled by sqrt(1/size) and every other row by sqrt(2/size); for size 4 these are
    // 0.5 and about 0.707.
    const float scale = std::sqrt((k == 0 ? 1.0f : 2.0f) / length);
    for (size_t i = 0; i < size; ++i) {
      const float angle = (static_cast<float>(2 * i + 1) *
                           (static_cast<float>(k) * kPi)) /
                          (2.0f * length);
      basis.at(k, i) = std::cos(angle) * scale;
    }
  }
  return basis;
}

}  // namespace kivolt
