/*
 * Resamples every row of a spectrogram-like array at each harmonic of that row's own frequency.
 * Output rows are grouped by harmonic as h * rows + i. Each starts at fill_value and is
 * overwritten with a linear blend of the two input rows that a FrequencyGrid brackets around
 * freqs[i] * harmonics[h].
 */
#include "core/harmonic/interp_harmonics.h"

#include <string>
#include <vector>

#include "core/harmonic/bracket.h"
#include "util/size_limit.h"

namespace kivolt {

Result<Matrix<float>> interp_harmonics(MatrixView<float> s,
                                       std::span<const float> freqs,
                                       std::span<const float> harmonics,
                                       float fill_value) {
  if (freqs.size() < s.rows) {
    return KivoltError::shape_mismatch(std::to_string(s.rows),
                                       std::to_string(freqs.size()));
  }
  KV_ASSIGN_OR_RETURN(
      const size_t count,
      checked_count("harmonics", {harmonics.size(), s.rows, s.cols},
                    sizeof(float)));
  Matrix<float> out{harmonics.size() * s.rows, s.cols,
                    std::vector<float>(count, fill_value)};
  // The grid needs at least one frequency; with no rows the result has no rows either and is
  // returned unbuilt.
  if (s.rows == 0) return out;

  const FrequencyGrid grid(freqs.first(s.rows));
  for (size_t h = 0; h < harmonics.size(); ++h) {
    for (size_t i = 0; i < s.rows; ++i) {
      const Bracket b = grid.bracket(freqs[i] * harmonics[h]);
      if (!b.rising) continue;
      // Both matrices are row-major with s.cols floats per row, so whole rows are blended frame by
      // frame through raw pointers.
      const float* lo = s.data + b.lo * s.cols;
      const float* hi = s.data + b.hi * s.cols;
      float* row = out.data.data() + (h * s.rows + i) * s.cols;
      for (size_t t = 0; t < s.cols; ++t) {
        row[t] = hi[t] * b.p + lo[t] * (1.0f - b.p);
      }
    }
  }
  return out;
}

}  // namespace kivolt
