#include "core/pitch/piptrack.h"

#include <cmath>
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
      const StftPlan plan,
      plan_stft(y, n_fft, hop_length, std::nullopt, NamedWindow{"hann"}, true,
                PadMode::kZero));
  const size_t bins = plan.bins();
  const size_t frames = plan.n_frames;
  const float rate = static_cast<float>(sr);
  const float size = static_cast<float>(n_fft);
  std::vector<float> freq(bins);
  for (size_t k = 0; k < bins; ++k) freq[k] = static_cast<float>(k) * rate / size;

  PitchPeaks peaks{Matrix<float>::zeros(bins, frames),
                   Matrix<float>::zeros(bins, frames)};
  if (frames == 0 || bins <= 2) return peaks;
  // The peaks of each block of frames while its magnitudes are in cache;
  // the spectrum is never stored whole.
  KV_TRY(stream_spectrogram(
      plan, 1.0f, [&](size_t first, size_t count, const float* magnitude) {
        for (size_t j = 1; j + 1 < bins; ++j) {
          const float* row_below = magnitude + (j - 1) * count;
          const float* row = row_below + count;
          const float* row_above = row + count;
          for (size_t f = 0; f < count; ++f) {
            const float below = row_below[f];
            const float here = row[f];
            const float above = row_above[f];
            if (!(below < here && above < here)) continue;
            const float alpha = std::log(below);
            const float beta = std::log(here);
            const float gamma = std::log(above);
            const float curvature = 2.0f * (alpha - 2.0f * beta + gamma);
            if (!(std::fabs(curvature) > kFlatCurvature)) continue;
            const float pitch =
                freq[j] + ((alpha - gamma) / curvature) * rate / size;
            if (pitch > 0.0f) {
              peaks.pitches.at(j, first + f) = pitch;
              peaks.magnitudes.at(j, first + f) = here;
            }
          }
        }
      }));
  return peaks;
}

}  // namespace kivolt
