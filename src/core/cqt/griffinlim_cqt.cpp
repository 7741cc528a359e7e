#include "core/cqt/griffinlim_cqt.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "core/convert.h"
#include "core/cqt/cost.h"
#include "core/cqt/grid.h"
#include "core/cqt/icqt.h"
#include "core/cqt/vqt.h"
#include "core/phase/magnitude_phase.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kFilterScale = 1.0f;

// Refuses bands at or above the Nyquist frequency, before any work: no
// signal at rate sr holds them, so their kernels only alias, and the rounds
// would spend their time on a signal that cannot exist (an STFT magnitude
// passed by mistake has hundreds of such rows).
Status check_bands(size_t bands, uint32_t sr, const CqGrid& grid,
                   uint64_t bins_per_octave) {
  KV_ASSIGN_OR_RETURN(const std::vector<float> freqs,
                      cqt_frequencies(bands, grid.fmin, bins_per_octave));
  const float nyquist = static_cast<float>(sr) / 2.0f;
  const size_t allowed = static_cast<size_t>(
      std::find_if(freqs.begin(), freqs.end(),
                   [nyquist](float f) { return !(f < nyquist); }) -
      freqs.begin());
  if (allowed < bands) {
    return KivoltError::invalid_parameter(
        "cq_mag", "has " + std::to_string(bands) + " bands, but at sr " +
                      std::to_string(sr) + " with this fmin and " +
                      "bins_per_octave only " + std::to_string(allowed) +
                      " lie below the Nyquist frequency");
  }
  return ok_status();
}

// Operations of one round (an inverse and a forward transform), after
// checking the banks both build.
Result<double> round_cost(MatrixView<float> cq_mag, uint32_t sr,
                          uint64_t hop_length, const CqGrid& grid,
                          uint64_t bins_per_octave) {
  KV_ASSIGN_OR_RETURN(const std::vector<float> freqs,
                      cqt_frequencies(cq_mag.rows, grid.fmin,
                                      bins_per_octave));
  const float rate = static_cast<float>(sr);
  const uint64_t n_fft = inverse_fft_size(
      (kFilterScale / grid.alpha) * rate / freqs[0], hop_length);
  KV_ASSIGN_OR_RETURN(const double inverse,
                      cq_pass_cost(cq_mag.rows, n_fft, cq_mag.cols));
  // The centred inverse gives hop_length samples per frame after the first.
  const size_t length = hop_length * (cq_mag.cols - 1);
  KV_ASSIGN_OR_RETURN(const double forward,
                      vqt_cost(length, rate, hop_length, freqs,
                               bins_per_octave, kFilterScale, 0.0f,
                               grid.alpha));
  return inverse + forward;
}

}  // namespace

Result<std::vector<float>> griffinlim_cqt(MatrixView<float> cq_mag,
                                          uint32_t sr, uint64_t hop_length,
                                          std::optional<float> fmin,
                                          uint64_t bins_per_octave,
                                          uint64_t n_iter) {
  // The inverse transform reports empty input and unusable sizes in its own
  // words; the checks below need bands and frames.
  if (cq_mag.rows > 0 && cq_mag.cols > 0) {
    KV_ASSIGN_OR_RETURN(const CqGrid grid,
                        make_cq_grid(fmin, bins_per_octave, kFilterScale,
                                     static_cast<float>(sr)));
    KV_TRY(check_cq_hop("hop_length", hop_length));
    KV_TRY(check_cq_buffer("hop_length", hop_length, cq_mag.cols));
    KV_TRY(check_bands(cq_mag.rows, sr, grid, bins_per_octave));
    KV_ASSIGN_OR_RETURN(const double round,
                        round_cost(cq_mag, sr, hop_length, grid,
                                   bins_per_octave));
    // The last inversion counts as a round of its own.
    KV_TRY(check_iteration_work("n_iter", n_iter + 1, round));
  }
  Matrix<std::complex<float>> c = random_phase_start(cq_mag, false);
  for (uint64_t iteration = 0; iteration < n_iter; ++iteration) {
    KV_ASSIGN_OR_RETURN(const std::vector<float> y,
                        icqt(c, sr, hop_length, fmin, bins_per_octave,
                             kFilterScale));
    KV_ASSIGN_OR_RETURN(const Matrix<std::complex<float>> analysed,
                        vqt(y, sr, hop_length, fmin, cq_mag.rows,
                            bins_per_octave, kFilterScale, /*gamma=*/0.0f));
    impose_magnitude(cq_mag, analysed, false, c);
  }
  return icqt(c, sr, hop_length, fmin, bins_per_octave, kFilterScale);
}

}  // namespace kivolt
