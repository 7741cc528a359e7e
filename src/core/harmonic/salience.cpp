#include "core/harmonic/salience.h"

#include <cmath>
#include <string>
#include <vector>

#include "util/size_limit.h"

namespace kivolt {
namespace {

// (row, harmonic) pairs one call may read. Each scans every row for the
// nearest frequency and adds a whole row of frames, so 2^24 pairs of a
// thousand-bin spectrogram are already half a minute; real calls take a few
// dozen harmonics of a few thousand bins.
constexpr uint64_t kMaxHarmonicReads = uint64_t{1} << 24;

Status check_reads(size_t rows, size_t frames, size_t harmonics) {
  uint64_t reads = 0;
  if (__builtin_mul_overflow(uint64_t{rows}, uint64_t{harmonics}, &reads) ||
      reads > kMaxHarmonicReads) {
    return KivoltError::invalid_parameter(
        "harmonics", std::to_string(harmonics) + " harmonics of " +
                         std::to_string(rows) + " rows are more than " +
                         std::to_string(kMaxHarmonicReads) + " reads");
  }
  return check_work("harmonics", static_cast<double>(reads) *
                                     static_cast<double>(rows + frames));
}

// The row of `freqs` nearest to x, the lowest index winning ties; an
// InvalidParameter when a distance is NaN, since then no row is nearest.
Result<size_t> nearest_row(std::span<const float> freqs, float x) {
  size_t best = 0;
  float best_distance = 0.0f;
  for (size_t k = 0; k < freqs.size(); ++k) {
    const float distance = std::fabs(freqs[k] - x);
    if (std::isnan(distance)) {
      return KivoltError::invalid_parameter(
          "freqs", "frequencies and harmonics must not be NaN");
    }
    if (k == 0 || distance < best_distance) {
      best = k;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

Result<Matrix<float>> salience(MatrixView<float> s,
                               std::span<const float> freqs,
                               std::span<const float> harmonics,
                               std::optional<std::span<const float>> weights) {
  if (freqs.size() < s.rows) {
    return KivoltError::shape_mismatch(std::to_string(s.rows),
                                       std::to_string(freqs.size()));
  }
  KV_TRY(check_reads(s.rows, s.cols, harmonics.size()));
  auto out = Matrix<float>::zeros(s.rows, s.cols);
  // Every frame reads the same rows, so nothing is searched without frames.
  if (s.cols == 0) return out;

  const std::span<const float> grid = freqs.first(s.rows);
  const std::span<const float> given = weights.value_or(std::span<const float>());
  for (size_t i = 0; i < s.rows; ++i) {
    if (!(grid[i] > 0.0f)) continue;
    float* sum = out.data.data() + i * s.cols;
    for (size_t j = 0; j < harmonics.size(); ++j) {
      KV_ASSIGN_OR_RETURN(const size_t q,
                          nearest_row(grid, harmonics[j] * grid[i]));
      const float w = j < given.size() ? given[j] : 1.0f;
      const float* source = s.data + q * s.cols;
      for (size_t t = 0; t < s.cols; ++t) sum[t] += w * source[t];
    }
  }
  return out;
}

}  // namespace kivolt
