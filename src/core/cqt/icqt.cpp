#include "core/cqt/icqt.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "core/convert.h"
#include "core/cqt/cost.h"
#include "core/cqt/grid.h"
#include "core/cqt/kernels.h"
#include "core/cqt/spread_bank.h"
#include "core/spectrum.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

const WindowSpec kHann = NamedWindow{"hann"};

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
  const SpreadBank spread = pack_spread_bank(bank);
  // The spectra are made a few frames at a time as the overlap-add needs
  // them: stored whole they would outgrow the caches many times over.
  auto source = [&](size_t first,
                    std::span<FftVector<std::complex<float>>> spectra) {
    spread_bands(spread, c, first, spectra);
    // The edge bins of a real signal's spectrum are real.
    for (FftVector<std::complex<float>>& spectrum : spectra) {
      spectrum.front().imag(0.0f);
      spectrum.back().imag(0.0f);
    }
  };
  return istft_of_source(c.cols, n_fft, hop_length, std::nullopt, kHann,
                         /*center=*/true, std::nullopt, source);
}

}  // namespace kivolt
