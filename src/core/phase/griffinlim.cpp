#include "core/phase/griffinlim.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/phase/random_phase.h"
#include "core/spectrum.h"

#include "util/size_limit.h"

namespace kivolt {
namespace {

// A round costs about one sample operation per frame sample (the inverse
// and forward transforms) and per output sample (the overlap-add), plus a
// fixed cost of its own.
constexpr double kRoundOverhead = 4096.0;

Status check_work(uint64_t n_iter, size_t frames, size_t n_fft, size_t hop) {
  return check_iteration_work(
      "n_iter", n_iter,
      static_cast<double>(frames) *
              (static_cast<double>(n_fft) + static_cast<double>(hop)) +
          kRoundOverhead);
}

// The first and the last bin of a real signal's spectrum are real.
bool is_real_bin(size_t k, size_t bins) { return k == 0 || k + 1 == bins; }

// hypot(re, im) of a finite c, with the same bits: both squares are exact in
// double and the sum is rounded once before the root, which is how hypotf
// itself computes it, but without the call and its checks for infinities
// (the analysed spectra are finite: stft refuses a non-finite signal).
float finite_magnitude(std::complex<float> c) {
  const double re = c.real();
  const double im = c.imag();
  return static_cast<float>(std::sqrt(re * re + im * im));
}

// mag with a random phase per element, drawn in row-major order.
Matrix<std::complex<float>> random_phase_start(MatrixView<float> mag) {
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, mag.cols);
  RandomPhase phase;
  for (size_t k = 0; k < mag.rows; ++k) {
    const bool real = is_real_bin(k, mag.rows);
    for (size_t t = 0; t < mag.cols; ++t) {
      const float theta = phase.next();
      const float m = mag.at(k, t);
      out.at(k, t) = {m * std::cos(theta), real ? 0.0f : m * std::sin(theta)};
    }
  }
  return out;
}

// mag (its first analysed.cols columns at most) with the phases of
// `analysed`; an element analysed as 0 takes phase 0, and the real bins keep
// only the real part of the analysed phase. The spectra are read and written
// as interleaved (re, im) floats, which keeps each value in registers instead
// of passing it through memory as a complex pair.
Matrix<std::complex<float>> impose_magnitude(
    MatrixView<float> mag, const Matrix<std::complex<float>>& analysed) {
  const size_t cols = std::min(mag.cols, analysed.cols);
  auto out = Matrix<std::complex<float>>::zeros(mag.rows, cols);
  for (size_t k = 0; k < mag.rows; ++k) {
    const bool real = is_real_bin(k, mag.rows);
    const float* m = mag.row(k).data();
    const float* a =
        reinterpret_cast<const float*>(analysed.data.data() + k * analysed.cols);
    float* o = reinterpret_cast<float*>(out.data.data() + k * cols);
    for (size_t t = 0; t < cols; ++t) {
      const float re = a[2 * t], im = a[2 * t + 1];
      const float norm = finite_magnitude({re, im});
      const bool silent = norm == 0.0f;
      const float d = silent ? 1.0f : norm;
      o[2 * t] = silent ? m[t] : m[t] * re / d;
      o[2 * t + 1] = silent || real ? 0.0f : m[t] * im / d;
    }
  }
  return out;
}

}  // namespace

Result<std::vector<float>> griffinlim(MatrixView<float> s_mag, uint64_t n_iter,
                                      std::optional<size_t> hop_length,
                                      std::optional<size_t> win_length,
                                      const WindowSpec& window) {
  if (s_mag.rows < 2) {
    return KivoltError::invalid_parameter(
        "s_mag", "must have at least 2 frequency bins");
  }
  const size_t n_fft = 2 * (s_mag.rows - 1);
  const size_t win = win_length.value_or(n_fft);
  // The default follows n_fft, not win_length.
  const size_t hop = hop_length.value_or(n_fft / 4);
  // Each round is an analysis of the last synthesis and a new synthesis;
  // the first synthesis also checks the sizes before any round is counted.
  Matrix<std::complex<float>> c = random_phase_start(s_mag);
  KV_ASSIGN_OR_RETURN(std::vector<float> y,
                      istft(c, hop, win, window, /*center=*/true,
                            /*length=*/std::nullopt));
  KV_TRY(check_work(n_iter, s_mag.cols, n_fft, hop));
  for (uint64_t round = 0; round < n_iter; ++round) {
    KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> analysed,
                        stft(y, n_fft, hop, win, window, /*center=*/true,
                             PadMode::kZero));
    c = impose_magnitude(s_mag, analysed);
    KV_ASSIGN_OR_RETURN(y, istft(c, hop, win, window, /*center=*/true,
                                 /*length=*/std::nullopt));
  }
  return y;
}

}  // namespace kivolt
