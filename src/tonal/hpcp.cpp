#include "tonal/hpcp.h"

#include <array>
#include <cmath>
#include <vector>

#include "tonal/spectrogram_peaks.h"

#include "util/constants.h"
#include "util/fast_sincos.h"

namespace kivolt {
namespace {

// Pitch classes count from middle C.
constexpr float kMiddleCHz = 261.6256f;
// Harmonics whose fundamental would lie below hearing are not counted.
constexpr float kLowestFundamentalHz = 20.0f;

// fmod(fmod(s, 12) + 12, 12), bit for bit, without libm's fmod, which
// costs more than the rest of the harmonic loop. The quotient s / 12 can round up to the
// next integer (never beyond it), which leaves the remainder on the other
// side of 0; one step back gives fmod's value, which is exact and so
// representable. For finite s below 2^24 in magnitude (checked against
// the fmod form for every such float).
float wrapped_pitch_class(float s) {
  constexpr float kClasses = static_cast<float>(kPitchClasses);
  float r = s - kClasses * std::trunc(s / kClasses);
  if (s > 0.0f && r < 0.0f) r += kClasses;
  if (s < 0.0f && r > 0.0f) r -= kClasses;
  // r + 12 lies in [0, 24]: 24 itself when r is just below 12 and the
  // sum rounds up.
  const float shifted = r + kClasses;
  const float wrapped = shifted >= kClasses ? shifted - kClasses : shifted;
  return wrapped >= kClasses ? wrapped - kClasses : wrapped;
}

// The contributions of one frame's peaks, in the order they are summed.
struct Contributions {
  std::vector<size_t> pitch_class;
  std::vector<float> strength, angle, sine, cosine;

  void clear() {
    pitch_class.clear();
    strength.clear();
    angle.clear();
  }
};

}  // namespace

void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile) {
  const float classes = static_cast<float>(kPitchClasses);
  // Each contribution's class, strength and angle first, the cosines then
  // over one array (which vectorises, where one cosf per contribution
  // cannot), the sums last in the same order. The buffers are reused by
  // every frame this thread analyses, bound once.
  thread_local Contributions buffers;
  Contributions& c = buffers;
  c.clear();
  for (const SpectralPeak& peak : peaks) {
    // An infinite frequency has no pitch class; skipping it also keeps the
    // harmonic loop below finite.
    if (!std::isfinite(peak.freq)) continue;
    for (size_t h = 1; h <= n_harmonics; ++h) {
      const float fundamental = peak.freq / static_cast<float>(h);
      // The fundamentals only fall as h grows.
      if (!(fundamental >= kLowestFundamentalHz)) break;
      const float s = classes * std::log2(fundamental / kMiddleCHz);
      const float pc = wrapped_pitch_class(s);
      const float r = std::round(pc);
      // Measured before wrapping, so a pc of 11.5 or more counts for C.
      const float d = std::fabs(pc - r);
      if (!(d < 0.5f)) continue;
      const float weight = 1.0f / static_cast<float>(h);
      c.pitch_class.push_back(static_cast<size_t>(r) % kPitchClasses);
      c.strength.push_back(weight * (peak.mag * peak.mag));
      c.angle.push_back(kPi * d);
    }
  }
  c.sine.resize(c.angle.size());
  c.cosine.resize(c.angle.size());
  fast_sincos(c.angle, c.sine, c.cosine);
  for (size_t i = 0; i < c.angle.size(); ++i) {
    profile[c.pitch_class[i]] += c.strength[i] * c.cosine[i];
  }
}

void normalise_pitch_class_frames(Matrix<float>& profile) {
  for (size_t t = 0; t < profile.cols; ++t) {
    float sum = 0.0f;
    for (size_t pc = 0; pc < kPitchClasses; ++pc) sum += profile.at(pc, t);
    if (!(sum > 0.0f)) continue;
    for (size_t pc = 0; pc < kPitchClasses; ++pc) profile.at(pc, t) /= sum;
  }
}

Result<Matrix<float>> hpcp(MatrixView<float> power, std::span<const float> freqs,
                           size_t n_harmonics, const PeakLimits& limits) {
  Matrix<float> profile = Matrix<float>::zeros(kPitchClasses, power.cols);
  Status visited = visit_frame_peaks(
      power, freqs, limits,
      [&](size_t frame, std::span<const SpectralPeak> peaks) {
        std::array<float, kPitchClasses> column{};
        add_harmonic_pitch_classes(peaks, n_harmonics, column);
        for (size_t pc = 0; pc < kPitchClasses; ++pc) {
          profile.at(pc, frame) = column[pc];
        }
      });
  if (!visited.ok()) return std::move(visited).failure();
  normalise_pitch_class_frames(profile);
  return profile;
}

}  // namespace kivolt
