#include "core/cqt/icqt.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/convert.h"
#include "core/cqt/cost.h"
#include "core/cqt/grid.h"
#include "core/cqt/kernels.h"
#include "core/spectrum.h"
#include "util/size_limit.h"
#include "util/vector_versions.h"

namespace kivolt {
namespace {

// Frames spread at a time: the planar copy of their band values
// (n_bins x kSpreadFrames) stays in the second-level cache while every FFT
// bin reads it.
constexpr size_t kSpreadFrames = 256;

const WindowSpec kHann = NamedWindow{"hann"};

// out[m][t] = sum over k (in increasing order) of the plain complex product
// conj(bank[k][m]) c[k][t]: the transposed conjugate bank applied to c.
// Frames are the vector lanes, so every width sums in the same order.
KIVOLT_VECTOR_VERSIONS Matrix<std::complex<float>> spread_bands(MatrixView<std::complex<float>> bank,
                                         MatrixView<std::complex<float>> c) {
  const size_t bands = c.rows;
  const size_t bins = bank.cols;
  auto out = Matrix<std::complex<float>>::zeros(bins, c.cols);
  std::vector<float> re(bands * kSpreadFrames);
  std::vector<float> im(bands * kSpreadFrames);
  float acc_re[kSpreadFrames];
  float acc_im[kSpreadFrames];
  for (size_t first = 0; first < c.cols; first += kSpreadFrames) {
    const size_t count = std::min(kSpreadFrames, c.cols - first);
    for (size_t k = 0; k < bands; ++k) {
      for (size_t j = 0; j < count; ++j) {
        re[k * count + j] = c.at(k, first + j).real();
        im[k * count + j] = c.at(k, first + j).imag();
      }
    }
    for (size_t m = 0; m < bins; ++m) {
      std::fill_n(acc_re, count, 0.0f);
      std::fill_n(acc_im, count, 0.0f);
      for (size_t k = 0; k < bands; ++k) {
        const float br = bank.at(k, m).real();
        const float bi = -bank.at(k, m).imag();
        const float* c_re = re.data() + k * count;
        const float* c_im = im.data() + k * count;
        for (size_t j = 0; j < count; ++j) {
          acc_re[j] += br * c_re[j] - bi * c_im[j];
          acc_im[j] += br * c_im[j] + bi * c_re[j];
        }
      }
      std::complex<float>* dst = &out.at(m, first);
      for (size_t j = 0; j < count; ++j) dst[j] = {acc_re[j], acc_im[j]};
    }
  }
  return out;
}

}  // namespace

Result<std::vector<float>> icqt(MatrixView<std::complex<float>> c, uint32_t sr,
                                uint64_t hop_length, std::optional<float> fmin,
                                uint64_t bins_per_octave, float filter_scale) {
  if (c.rows == 0) {
    return KivoltError::invalid_parameter("cq", "must have at least one band");
  }
  if (c.cols == 0) {
    return KivoltError::invalid_parameter("cq", "must have at least one frame");
  }
  const float rate = static_cast<float>(sr);
  KV_ASSIGN_OR_RETURN(const CqGrid grid,
                      make_cq_grid(fmin, bins_per_octave, filter_scale, rate));
  KV_TRY(check_cq_hop("hop_length", hop_length));
  KV_ASSIGN_OR_RETURN(const std::vector<float> freqs,
                      cqt_frequencies(c.rows, grid.fmin, bins_per_octave));

  // The lowest band has the longest kernel.
  const size_t n_fft = inverse_fft_size(
      (filter_scale / grid.alpha) * rate / freqs[0], hop_length);
  const size_t bins = n_fft / 2 + 1;
  KV_ASSIGN_OR_RETURN(const double cost,
                      cq_pass_cost(c.rows, n_fft, c.cols));
  KV_TRY(check_work("cq", cost));
  KV_TRY(check_cq_buffer("cq", bins, c.cols));
  // The overlap-add spans hop_length (n_frames - 1) + n_fft samples.
  KV_TRY(check_cq_buffer("hop_length", hop_length, c.cols));

  KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> bank,
                      build_cq_filterbank(freqs, n_fft, rate, filter_scale,
                                          /*gamma=*/0.0f, grid.alpha));
  Matrix<std::complex<float>> spectra = spread_bands(bank, c);
  // The edge bins of a real signal's spectrum are real.
  for (size_t t = 0; t < spectra.cols; ++t) {
    spectra.at(0, t).imag(0.0f);
    spectra.at(bins - 1, t).imag(0.0f);
  }
  return istft(spectra, hop_length, std::nullopt, kHann, /*center=*/true,
               std::nullopt);
}

}  // namespace kivolt
