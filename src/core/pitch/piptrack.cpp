#include "core/pitch/piptrack.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/spectrum.h"

namespace kivolt {
namespace {

// Below this curvature the three log magnitudes lie on a line.
constexpr float kFlatCurvature = 1e-10f;

// Frames tested for peaks at a time, one bit each.
constexpr size_t kMaskFrames = 64;

// peak(f) for every f < count, in increasing f, where here[f] exceeds both
// below[f] and above[f]. The comparisons of a run of frames are made first,
// into a mask whose set bits are then visited: about a third of a
// spectrum's values are peaks, in no order a branch per value could
// predict.
template <class Peak>
void for_each_peak(const float* below, const float* here, const float* above,
                   size_t count, const Peak& peak) {
  for (size_t f0 = 0; f0 < count; f0 += kMaskFrames) {
    const size_t n = std::min(kMaskFrames, count - f0);
    uint64_t mask = 0;
    for (size_t f = 0; f < n; ++f) {
      // Both comparisons made, without a branch between them.
      const float value = here[f0 + f];
      const uint64_t is_peak = static_cast<uint64_t>(below[f0 + f] < value) &
                               static_cast<uint64_t>(above[f0 + f] < value);
      mask |= is_peak << f;
    }
    for (; mask != 0; mask &= mask - 1) {
      peak(f0 + static_cast<size_t>(std::countr_zero(mask)));
    }
  }
}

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
          for_each_peak(row_below, row, row_above, count, [&](size_t f) {
            const float below = row_below[f];
            const float here = row[f];
            const float above = row_above[f];
            const float alpha = std::log(below);
            const float beta = std::log(here);
            const float gamma = std::log(above);
            const float curvature = 2.0f * (alpha - 2.0f * beta + gamma);
            if (!(std::fabs(curvature) > kFlatCurvature)) return;
            const float pitch =
                freq[j] + ((alpha - gamma) / curvature) * rate / size;
            if (pitch > 0.0f) {
              peaks.pitches.at(j, first + f) = pitch;
              peaks.magnitudes.at(j, first + f) = here;
            }
          });
        }
      }));
  return peaks;
}

}  // namespace kivolt
