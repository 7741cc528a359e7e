/*
 * Gives the semitone grid's frequencies and reads a tuning from a spectrum. Each band is averaged
 * over time, local maxima reaching a tenth of the largest are kept, each is refined by a parabola
 * through it and its neighbours, and their frequencies are passed to pitch_tuning.
 */
#include "tonal/estimates/semitone_grid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pitch/tuning.h"

namespace kivolt {
namespace {

// Peaks weaker than this share of the strongest say little about tuning:
// most are partials and leakage.
constexpr float kTuningPeakShare = 0.1f;

}  // namespace

float semitone_hz(size_t s) {
  return static_cast<float>(
      440.0 * std::exp2((kLowestNote + static_cast<double>(s) - 69.0) / 12.0));
}

Result<float> log_spectrum_tuning(const LogSpectrum& spectrum,
                                  const LogSpectrumLayout& layout) {
  const MatrixView<float> m = spectrum.magnitude.view();
  std::vector<float> mean(m.rows, 0.0f);
  for (size_t b = 0; b < m.rows; ++b) {
    double sum = 0.0;
    for (float v : m.row(b)) sum += v;
    mean[b] = m.cols > 0 ? static_cast<float>(sum / m.cols) : 0.0f;
  }
  // A spectrum with no bands reads as tuning 0.
  if (mean.empty()) return 0.0f;
  const float largest = *std::max_element(mean.begin(), mean.end());
  std::vector<float> peaks;
  for (size_t b = 1; b + 1 < mean.size(); ++b) {
    const float a = mean[b - 1], c = mean[b], d = mean[b + 1];
    if (!(c > a && c > d && c >= kTuningPeakShare * largest && c > 0.0f)) {
      continue;
    }
    const float curvature = a - 2.0f * c + d;
    // This is the parabola's vertex. With a = 1, c = 3 and d = 2, the curvature is -3 and the
    // offset is 0.5 * (1 - 2) / -3, so the peak lies 1/6 band above b, towards the larger
    // neighbour.
    const double offset = curvature != 0.0f ? 0.5 * (a - d) / curvature : 0.0;
    peaks.push_back(static_cast<float>(
        log_spectrum_band_hz(layout, static_cast<double>(b) + offset)));
  }
  return pitch_tuning(peaks, std::nullopt);
}

}  // namespace kivolt
