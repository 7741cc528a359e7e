#include "core/cqt/griffinlim_cqt.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/cqt/icqt.h"
#include "core/cqt/vqt.h"
#include "core/phase/random_phase.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kFilterScale = 1.0f;

// mag with a random phase per element, drawn in row-major order.
Matrix<std::complex<float>> random_phase_start(MatrixView<float> mag) {
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, mag.cols);
  RandomPhase phase;
  for (size_t i = 0; i < mag.size(); ++i) {
    const float theta = phase.next();
    out.data[i] = {mag.data[i] * std::cos(theta), mag.data[i] * std::sin(theta)};
  }
  return out;
}

// mag (its first analysed.cols columns at most) with the phases of
// `analysed`; an element analysed as 0 takes phase 0.
Matrix<std::complex<float>> impose_magnitude(
    MatrixView<float> mag, const Matrix<std::complex<float>>& analysed) {
  const size_t cols = std::min(mag.cols, analysed.cols);
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, cols);
  for (size_t k = 0; k < mag.rows; ++k) {
    for (size_t t = 0; t < cols; ++t) {
      const float m = mag.at(k, t);
      const std::complex<float> a = analysed.at(k, t);
      const float norm = std::hypot(a.real(), a.imag());
      out.at(k, t) = norm == 0.0f ? std::complex<float>(m, 0.0f)
                                  : std::complex<float>(m * a.real() / norm,
                                                        m * a.imag() / norm);
    }
  }
  return out;
}

}  // namespace

Result<std::vector<float>> griffinlim_cqt(MatrixView<float> cq_mag,
                                          uint32_t sr, uint64_t hop_length,
                                          std::optional<float> fmin,
                                          uint64_t bins_per_octave,
                                          uint64_t n_iter) {
  Matrix<std::complex<float>> c = random_phase_start(cq_mag);
  for (uint64_t iteration = 0; iteration < n_iter; ++iteration) {
    KV_ASSIGN_OR_RETURN(const std::vector<float> y,
                        icqt(c, sr, hop_length, fmin, bins_per_octave,
                             kFilterScale));
    // A round inverts and analyses every band over the whole signal; the
    // first inversion has checked the sizes.
    if (iteration == 0) {
      KV_TRY(check_iteration_work(
          "n_iter", n_iter,
          static_cast<double>(y.size() + 1) *
              static_cast<double>(std::max<size_t>(cq_mag.rows, 1))));
    }
    KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> analysed,
                        vqt(y, sr, hop_length, fmin, cq_mag.rows,
                            bins_per_octave, kFilterScale, /*gamma=*/0.0f));
    c = impose_magnitude(cq_mag, analysed);
  }
  return icqt(c, sr, hop_length, fmin, bins_per_octave, kFilterScale);
}

}  // namespace kivolt
