/*
 * Estimates a recording's tuning from a log-frequency spectrum and reads semitone magnitudes at
 * that tuning. log_spectrum_tuning averages each band over time, refines the strong interior peaks
 * to fractional band positions and passes their frequencies to pitch_tuning. tuned_semitones
 * samples each semitone's band, moved by a tuning, between neighbouring bands.
 */
#include "tonal/estimates/semitone_spectrum.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pitch/tuning.h"

namespace kivolt {
namespace {

// Peaks weaker than this share of the strongest say little about tuning:
// most are partials and leakage.
constexpr float kTuningPeakShare = 0.1f;

// Frequency of a fractional band position of the log spectrum.
float band_position_hz(double position) {
  const double semitones_from_a4 =
      (position - 1.0) / kBandsPerSemitone + kLogSpectrumLowestNote - 69.0;
  return static_cast<float>(440.0 * std::exp2(semitones_from_a4 / 12.0));
}

}  // namespace

float semitone_hz(size_t s) {
  return log_spectrum_band_hz(s * kBandsPerSemitone + 1);
}

Result<float> log_spectrum_tuning(const LogSpectrum& spectrum) {
  const MatrixView<float> m = spectrum.magnitude.view();
  std::vector<float> mean(m.rows, 0.0f);
  for (size_t b = 0; b < m.rows; ++b) {
    double sum = 0.0;
    for (float v : m.row(b)) sum += v;
    mean[b] = m.cols > 0 ? static_cast<float>(sum / m.cols) : 0.0f;
  }
  const float largest = *std::max_element(mean.begin(), mean.end());
  std::vector<float> peaks;
  for (size_t b = 1; b + 1 < mean.size(); ++b) {
    const float a = mean[b - 1], c = mean[b], d = mean[b + 1];
    // Only strict local maxima that reach a tenth of the largest mean count, and zero ones are
    // dropped.
    if (!(c > a && c > d && c >= kTuningPeakShare * largest && c > 0.0f)) {
      continue;
    }
    const float curvature = a - 2.0f * c + d;
    // Vertex of the parabola through the three means: a=1, c=2, d=1.5 gives curvature -1.5 and an
    // offset of 0.167 towards the larger neighbour.
    const double offset = curvature != 0.0f ? 0.5 * (a - d) / curvature : 0.0;
    peaks.push_back(band_position_hz(static_cast<double>(b) + offset));
  }
  return pitch_tuning(peaks, std::nullopt);
}

Matrix<float> tuned_semitones(const LogSpectrum& spectrum, float tuning) {
  const MatrixView<float> m = spectrum.magnitude.view();
  auto out = Matrix<float>::zeros(kSemitones, m.cols);
  // With no bands the result is all zeros, which also keeps m.rows - 1 from wrapping below zero.
  if (m.rows == 0) return out;
  for (size_t s = 0; s < kSemitones; ++s) {
    const double position = std::clamp(
        static_cast<double>(s * kBandsPerSemitone + 1) +
            static_cast<double>(tuning) * kBandsPerSemitone,
        0.0, static_cast<double>(m.rows - 1));
    const size_t lo = static_cast<size_t>(position);
    const size_t hi = std::min(lo + 1, m.rows - 1);
    // Weight of the upper band: position 7.25 mixes 0.75 of band 7 with 0.25 of band 8. At the
    // clamped top, both rows are the same band.
    const float p = static_cast<float>(position - static_cast<double>(lo));
    const auto below = m.row(lo);
    const auto above = m.row(hi);
    auto row = out.row(s);
    for (size_t t = 0; t < m.cols; ++t) {
      row[t] = (1.0f - p) * below[t] + p * above[t];
    }
  }
  return out;
}

}  // namespace kivolt
