#include "core/phase/magnitude_phase.h"

#include <algorithm>
#include <cmath>

#include "core/phase/random_phase.h"

namespace kivolt {
namespace {

bool is_edge_row(size_t k, size_t rows) { return k == 0 || k + 1 == rows; }

// hypot(re, im) of finite values, with the same bits: both squares are exact
// in double and the sum is rounded once before the root, which is how hypotf
// itself computes it, but without the call and its checks for infinities.
float finite_magnitude(float re, float im) {
  const double r = re, i = im;
  return static_cast<float>(std::sqrt(r * r + i * i));
}

}  // namespace

Matrix<std::complex<float>> random_phase_start(MatrixView<float> mag,
                                               bool real_edge_bins) {
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, mag.cols);
  RandomPhase phase;
  for (size_t k = 0; k < mag.rows; ++k) {
    const bool real = real_edge_bins && is_edge_row(k, mag.rows);
    for (size_t t = 0; t < mag.cols; ++t) {
      const float theta = phase.next();
      const float m = mag.at(k, t);
      out.at(k, t) = {m * std::cos(theta), real ? 0.0f : m * std::sin(theta)};
    }
  }
  return out;
}

Matrix<std::complex<float>> impose_magnitude(
    MatrixView<float> mag, const Matrix<std::complex<float>>& analysed,
    bool real_edge_bins) {
  const size_t cols = std::min(mag.cols, analysed.cols);
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, cols);
  // Interleaved (re, im) floats keep each value in registers instead of
  // passing it through memory as a complex pair.
  for (size_t k = 0; k < mag.rows; ++k) {
    const bool real = real_edge_bins && is_edge_row(k, mag.rows);
    const float* m = mag.row(k).data();
    const float* a =
        reinterpret_cast<const float*>(analysed.data.data() + k * analysed.cols);
    float* o = reinterpret_cast<float*>(out.data.data() + k * cols);
    for (size_t t = 0; t < cols; ++t) {
      const float re = a[2 * t], im = a[2 * t + 1];
      const float norm = finite_magnitude(re, im);
      const bool silent = norm == 0.0f;
      const float d = silent ? 1.0f : norm;
      o[2 * t] = silent ? m[t] : m[t] * re / d;
      o[2 * t + 1] = silent || real ? 0.0f : m[t] * im / d;
    }
  }
  return out;
}

}  // namespace kivolt
