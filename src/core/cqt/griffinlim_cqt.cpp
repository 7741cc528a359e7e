#include "core/cqt/griffinlim_cqt.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/cqt/icqt.h"
#include "core/cqt/vqt.h"
#include "core/phase/magnitude_phase.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

constexpr float kFilterScale = 1.0f;

}  // namespace

Result<std::vector<float>> griffinlim_cqt(MatrixView<float> cq_mag,
                                          uint32_t sr, uint64_t hop_length,
                                          std::optional<float> fmin,
                                          uint64_t bins_per_octave,
                                          uint64_t n_iter) {
  Matrix<std::complex<float>> c = random_phase_start(cq_mag, false);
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
    impose_magnitude(cq_mag, analysed, false, c);
  }
  return icqt(c, sr, hop_length, fmin, bins_per_octave, kFilterScale);
}

}  // namespace kivolt
