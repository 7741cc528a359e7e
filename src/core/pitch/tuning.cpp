#include "core/pitch/tuning.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/pitch/piptrack.h"

namespace kivolt {
namespace {

constexpr float kA4Hz = 440.0f;
constexpr float kA4Midi = 69.0f;
constexpr float kSemitonesPerOctave = 12.0f;
constexpr uint64_t kDefaultBinsPerOctave = 12;
constexpr size_t kDefaultFftSize = 2048;
// Peaks below this share of their frame's strongest magnitude take no part:
// the side lobes of a Hann window (−31 dB and lower) and the noise floor
// around one tone are many more peaks than the tone itself, and their
// arbitrary offsets would otherwise outvote it in the median.
constexpr float kRelativePeakFloor = 0.1f;

// The frequencies of the peaks that reach kRelativePeakFloor of the
// strongest peak of their frame.
std::vector<float> strong_peak_pitches(const PitchPeaks& peaks) {
  const Matrix<float>& magnitudes = peaks.magnitudes;
  std::vector<float> frame_floor(magnitudes.cols, 0.0f);
  for (size_t k = 0; k < magnitudes.rows; ++k) {
    for (size_t t = 0; t < magnitudes.cols; ++t) {
      frame_floor[t] = std::max(frame_floor[t], magnitudes.at(k, t));
    }
  }
  for (float& v : frame_floor) v *= kRelativePeakFloor;
  std::vector<float> pitches;
  for (size_t k = 0; k < magnitudes.rows; ++k) {
    for (size_t t = 0; t < magnitudes.cols; ++t) {
      const float p = peaks.pitches.at(k, t);
      if (p > 0.0f && magnitudes.at(k, t) >= frame_floor[t]) pitches.push_back(p);
    }
  }
  return pitches;
}

KivoltError no_bins() {
  return KivoltError::invalid_parameter("bins_per_octave", "must be > 0");
}

}  // namespace

Result<float> pitch_tuning(std::span<const float> pitches,
                           std::optional<uint64_t> bins_per_octave) {
  const uint64_t steps = bins_per_octave.value_or(kDefaultBinsPerOctave);
  if (steps == 0) return no_bins();
  const float b = static_cast<float>(steps);
  std::vector<float> deviations;
  for (float p : pitches) {
    if (std::isinf(p)) {
      return KivoltError::invalid_parameter("pitches", "must be finite");
    }
    if (!(p > 0.0f)) continue;
    const float midi = kSemitonesPerOctave * std::log2(p / kA4Hz) + kA4Midi;
    const float x = midi * b / kSemitonesPerOctave;
    deviations.push_back((x - std::round(x)) * kSemitonesPerOctave / b);
  }
  if (deviations.empty()) return 0.0f;
  const auto middle = deviations.begin() + static_cast<ptrdiff_t>(deviations.size() / 2);
  std::nth_element(deviations.begin(), middle, deviations.end());
  return *middle;
}

Result<float> estimate_tuning(std::optional<std::span<const float>> y,
                              uint32_t sr, std::optional<size_t> n_fft,
                              std::optional<uint64_t> bins_per_octave) {
  if (!y) return 0.0f;
  if (bins_per_octave == 0) return no_bins();
  KV_ASSIGN_OR_RETURN(const PitchPeaks peaks,
                      piptrack(*y, sr, n_fft.value_or(kDefaultFftSize),
                               std::nullopt));
  return pitch_tuning(strong_peak_pitches(peaks), bins_per_octave);
}

}  // namespace kivolt
