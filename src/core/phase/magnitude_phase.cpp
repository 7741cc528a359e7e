#include "core/phase/magnitude_phase.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/phase/random_phase.h"
#include "util/fast_sincos.h"
#include "util/vector_versions.h"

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

// o = m with the phases of a, for `cols` interleaved (re, im) values of a
// and o; with `real` the imaginary parts are 0. Selects instead of branches
// let the loop run on whole vectors.
KIVOLT_VECTOR_VERSIONS void impose_row(
    const float* m, const float* a, size_t cols, bool real, float* o) {
  for (size_t t = 0; t < cols; ++t) {
    const float re = a[2 * t], im = a[2 * t + 1];
    const float norm = finite_magnitude(re, im);
    const bool silent = norm == 0.0f;
    const float d = silent ? 1.0f : norm;
    const float o_re = m[t] * re / d;
    const float o_im = m[t] * im / d;
    o[2 * t] = silent ? m[t] : o_re;
    o[2 * t + 1] = silent || real ? 0.0f : o_im;
  }
}

}  // namespace

Matrix<std::complex<float>> random_phase_start(MatrixView<float> mag,
                                               bool real_edge_bins) {
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, mag.cols);
  RandomPhase phase;
  // A row's angles are drawn in order, then turned into sines and cosines
  // together.
  std::vector<float> theta(mag.cols);
  std::vector<float> sin_theta(mag.cols);
  std::vector<float> cos_theta(mag.cols);
  for (size_t k = 0; k < mag.rows; ++k) {
    for (float& angle : theta) angle = phase.next();
    fast_sincos(theta, sin_theta, cos_theta);
    const bool real = real_edge_bins && is_edge_row(k, mag.rows);
    const float* m = mag.row(k).data();
    std::complex<float>* o = out.row(k).data();
    for (size_t t = 0; t < mag.cols; ++t) {
      o[t] = {m[t] * cos_theta[t], real ? 0.0f : m[t] * sin_theta[t]};
    }
  }
  return out;
}

void impose_magnitude(MatrixView<float> mag,
                      MatrixView<std::complex<float>> analysed,
                      bool real_edge_bins, Matrix<std::complex<float>>& out) {
  const size_t cols = std::min(mag.cols, analysed.cols);
  out.rows = mag.rows;
  out.cols = cols;
  out.data.resize(mag.rows * cols);
  for (size_t k = 0; k < mag.rows; ++k) {
    impose_row(mag.row(k).data(),
               reinterpret_cast<const float*>(analysed.row(k).data()), cols,
               real_edge_bins && is_edge_row(k, mag.rows),
               reinterpret_cast<float*>(out.row(k).data()));
  }
}

}  // namespace kivolt
