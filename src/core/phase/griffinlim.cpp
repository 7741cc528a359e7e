#include "core/phase/griffinlim.h"

#include <algorithm>
#include <cmath>
#include <complex>

#include "core/phase/magnitude_phase.h"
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
  Matrix<std::complex<float>> c = random_phase_start(s_mag, true);
  KV_ASSIGN_OR_RETURN(std::vector<float> y,
                      istft(c, hop, win, window, /*center=*/true,
                            /*length=*/std::nullopt));
  KV_TRY(check_work(n_iter, s_mag.cols, n_fft, hop));
  // The analysis and the next start keep their storage from round to round.
  Matrix<std::complex<float>> analysed;
  for (uint64_t round = 0; round < n_iter; ++round) {
    KV_ASSIGN_OR_RETURN(const StftPlan plan,
                        plan_stft(y, n_fft, hop, win, window, /*center=*/true,
                                  PadMode::kZero));
    analysed.rows = plan.bins();
    analysed.cols = plan.n_frames;
    analysed.data.resize(analysed.rows * analysed.cols);
    KV_TRY(fill_stft(plan, analysed.data));
    impose_magnitude(s_mag, analysed, true, c);
    KV_ASSIGN_OR_RETURN(y, istft(c, hop, win, window, /*center=*/true,
                                 /*length=*/std::nullopt));
  }
  return y;
}

}  // namespace kivolt
