/*
 * Reads a spectrogram-like array at each harmonic of a per-frame fundamental. After checking
 * shapes and the result size, it fills a harmonics-by-frames matrix with fill_value. Then, for
 * each voiced frame, a FrequencyGrid over the first s.rows frequencies brackets harmonics[j] *
 * f0[t], and the frame's two bracketing rows are blended linearly.
 */
#include "core/harmonic/f0_harmonics.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/harmonic/bracket.h"
#include "util/size_limit.h"

namespace kivolt {

Result<Matrix<float>> f0_harmonics(MatrixView<float> s,
                                   std::span<const float> freqs,
                                   std::span<const float> f0,
                                   std::span<const float> harmonics,
                                   float fill_value) {
  // f0 must have one value per frame; the expected count, s.cols, is reported first.
  if (f0.size() != s.cols) {
    return KivoltError::shape_mismatch(std::to_string(s.cols),
                                       std::to_string(f0.size()));
  }
  if (freqs.size() < s.rows) {
    return KivoltError::shape_mismatch(std::to_string(s.rows),
                                       std::to_string(freqs.size()));
  }
  // checked_count rejects harmonics.size() * s.cols floats that would overflow or exceed memory
  // before anything is allocated.
  KV_ASSIGN_OR_RETURN(
      const size_t count,
      checked_count("harmonics", {harmonics.size(), s.cols}, sizeof(float)));
  Matrix<float> out{harmonics.size(), s.cols,
                    std::vector<float>(count, fill_value)};
  if (harmonics.empty()) return out;

  const auto voiced = [](float f) { return f > 0.0f; };
  // FrequencyGrid needs at least one frequency, so a row-less s is handled before the grid is
  // built: all-unvoiced input returns the filled matrix, and any voiced frame is an error.
  if (s.rows == 0) {
    if (std::any_of(f0.begin(), f0.end(), voiced)) {
      return KivoltError::invalid_parameter("s", "must have at least one row");
    }
    return out;
  }
  const FrequencyGrid grid(freqs.first(s.rows));
  for (size_t t = 0; t < s.cols; ++t) {
    // NaN and non-positive fundamentals leave the frame at fill_value.
    if (!voiced(f0[t])) continue;
    for (size_t j = 0; j < harmonics.size(); ++j) {
      const Bracket b = grid.bracket(harmonics[j] * f0[t]);
      const float lo = s.at(b.lo, t);
      // Example: p = 0.25 with the lower row 4 and the upper row 8 gives 0.25 * 8 + 0.75 * 4 = 5.
      out.at(j, t) = b.rising ? b.p * s.at(b.hi, t) + (1.0f - b.p) * lo : lo;
    }
  }
  return out;
}

}  // namespace kivolt
