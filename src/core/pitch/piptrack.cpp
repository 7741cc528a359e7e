#include "core/pitch/piptrack.h"

#include <cmath>
#include <complex>
#include <vector>

#include "core/spectrum.h"

namespace kivolt {
namespace {

// Below this curvature the three log magnitudes lie on a line.
constexpr float kFlatCurvature = 1e-10f;

}  // namespace

Result<PitchPeaks> piptrack(std::span<const float> y, uint32_t sr, size_t n_fft,
                            std::optional<size_t> hop_length) {
  KV_ASSIGN_OR_RETURN(
      const Matrix<std::complex<float>> s,
      stft(y, n_fft, hop_length, std::nullopt, NamedWindow{"hann"}, true,
           PadMode::kZero));
  const size_t bins = s.rows;
  const size_t frames = s.cols;
  Matrix<float> magnitude = Matrix<float>::zeros(bins, frames);
  for (size_t i = 0; i < s.data.size(); ++i) {
    magnitude.data[i] = std::hypot(s.data[i].real(), s.data[i].imag());
  }
  const float rate = static_cast<float>(sr);
  const float size = static_cast<float>(n_fft);
  std::vector<float> freq(bins);
  for (size_t k = 0; k < bins; ++k) freq[k] = static_cast<float>(k) * rate / size;

  PitchPeaks peaks{Matrix<float>::zeros(bins, frames),
                   Matrix<float>::zeros(bins, frames)};
  if (frames == 0 || bins <= 2) return peaks;
  for (size_t j = 1; j + 1 < bins; ++j) {
    for (size_t t = 0; t < frames; ++t) {
      const float below = magnitude.at(j - 1, t);
      const float here = magnitude.at(j, t);
      const float above = magnitude.at(j + 1, t);
      if (!(below < here && above < here)) continue;
      const float alpha = std::log(below);
      const float beta = std::log(here);
      const float gamma = std::log(above);
      const float curvature = 2.0f * (alpha - 2.0f * beta + gamma);
      if (!(std::fabs(curvature) > kFlatCurvature)) continue;
      const float pitch = freq[j] + ((alpha - gamma) / curvature) * rate / size;
      if (pitch > 0.0f) {
        peaks.pitches.at(j, t) = pitch;
        peaks.magnitudes.at(j, t) = here;
      }
    }
  }
  return peaks;
}

}  // namespace kivolt
