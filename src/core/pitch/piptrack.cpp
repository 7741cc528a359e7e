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

Result<PiptrackPlan> plan_piptrack(std::span<const float> y, uint32_t sr,
                                   size_t n_fft,
                                   std::optional<size_t> hop_length) {
  KV_ASSIGN_OR_RETURN(
      StftPlan stft,
      plan_stft(y, n_fft, hop_length, std::nullopt, NamedWindow{"hann"}, true,
                PadMode::kZero));
  return PiptrackPlan{std::move(stft), sr};
}

Status fill_piptrack(const PiptrackPlan& plan, std::span<float> pitches,
                     std::span<float> magnitudes) {
  const size_t bins = plan.bins();
  const size_t frames = plan.n_frames();
  if (pitches.size() != bins * frames || magnitudes.size() != bins * frames) {
    return InternalFault{"piptrack: output size does not match the plan"};
  }
  if (frames == 0) return ok_status();
  if (bins <= 2) {
    std::fill(pitches.begin(), pitches.end(), 0.0f);
    std::fill(magnitudes.begin(), magnitudes.end(), 0.0f);
    return ok_status();
  }
  const float rate = static_cast<float>(plan.sr);
  const float size = static_cast<float>(plan.stft.window.size());
  std::vector<float> freq(bins);
  for (size_t k = 0; k < bins; ++k) freq[k] = static_cast<float>(k) * rate / size;
  // The peaks of each block of frames while its magnitudes are in cache;
  // the spectrum is never stored whole. Each block writes its run of every
  // row whole, zeros where no peak is.
  return stream_spectrogram(
      plan.stft, 1.0f,
      [&](size_t first, size_t count, const float* magnitude) {
        for (size_t j = 0; j < bins; ++j) {
          std::fill_n(pitches.data() + j * frames + first, count, 0.0f);
          std::fill_n(magnitudes.data() + j * frames + first, count, 0.0f);
        }
        for (size_t j = 1; j + 1 < bins; ++j) {
          const float* row_below = magnitude + (j - 1) * count;
          const float* row = row_below + count;
          const float* row_above = row + count;
          float* pitch_row = pitches.data() + j * frames + first;
          float* magnitude_row = magnitudes.data() + j * frames + first;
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
              pitch_row[f] = pitch;
              magnitude_row[f] = here;
            }
          });
        }
      });
}

Result<PitchPeaks> piptrack(std::span<const float> y, uint32_t sr, size_t n_fft,
                            std::optional<size_t> hop_length) {
  KV_ASSIGN_OR_RETURN(const PiptrackPlan plan,
                      plan_piptrack(y, sr, n_fft, hop_length));
  PitchPeaks peaks{Matrix<float>::zeros(plan.bins(), plan.n_frames()),
                   Matrix<float>::zeros(plan.bins(), plan.n_frames())};
  KV_TRY(fill_piptrack(plan, peaks.pitches.data, peaks.magnitudes.data));
  return peaks;
}

}  // namespace kivolt
