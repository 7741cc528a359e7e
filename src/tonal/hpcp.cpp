#include "tonal/hpcp.h"

#include <array>
#include <cmath>
#include <cstdint>

#include "tonal/peak_scratch.h"
#include "tonal/spectrogram_peaks.h"
#include "util/constants.h"
#include "util/fast_pow.h"
#include "util/fast_sincos.h"
#include "util/vector_versions.h"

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
// the fmod form for every such float); the quotient is truncated by a
// conversion to integer, which vectorises where std::trunc need not.
float wrapped_pitch_class(float s) {
  constexpr float kClasses = static_cast<float>(kPitchClasses);
  const auto quotient = static_cast<float>(static_cast<int32_t>(s / kClasses));
  float r = s - kClasses * quotient;
  if (s > 0.0f && r < 0.0f) r += kClasses;
  if (s < 0.0f && r > 0.0f) r -= kClasses;
  // r + 12 lies in [0, 24]: 24 itself when r is just below 12 and the
  // sum rounds up.
  const float shifted = r + kClasses;
  const float wrapped = shifted >= kClasses ? shifted - kClasses : shifted;
  return wrapped >= kClasses ? wrapped - kClasses : wrapped;
}

// Per contribution, from log2 of its fundamental over middle C: its pitch
// class rounded half away from zero, and the angle π·d of its distance d to
// it, or -1 when d is not below one half (no contribution). The
// rounding keeps pc − trunc(pc), which is exact for pc >= 0, so it is
// roundf's.
KIVOLT_VECTOR_VERSIONS void
classes_and_angles(const float* log2_ratio, size_t n, float* classes,
                   float* angles) {
  const float octave = static_cast<float>(kPitchClasses);
  for (size_t i = 0; i < n; ++i) {
    const float pc = wrapped_pitch_class(octave * log2_ratio[i]);
    const auto whole = static_cast<float>(static_cast<int32_t>(pc));
    const float r = pc - whole >= 0.5f ? whole + 1.0f : whole;
    // Measured before wrapping, so a pc of 11.5 or more counts for C.
    const float d = std::fabs(pc - r);
    classes[i] = r >= octave ? r - octave : r;
    angles[i] = d < 0.5f ? kPi * d : -1.0f;
  }
}

}  // namespace

void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile,
                                PeakScratch& s) {
  // Each contribution's fundamental and strength first, the logarithms,
  // classes and cosines then over whole arrays (which vectorise, where one
  // log2f, roundf and cosf per contribution cannot), the sums last in the
  // same order.
  s.fundamentals.clear();
  s.strengths.clear();
  for (const SpectralPeak& peak : peaks) {
    // An infinite frequency has no pitch class; skipping it also keeps the
    // harmonic loop below finite.
    if (!std::isfinite(peak.freq)) continue;
    for (size_t h = 1; h <= n_harmonics; ++h) {
      const float fundamental = peak.freq / static_cast<float>(h);
      // The fundamentals only fall as h grows.
      if (!(fundamental >= kLowestFundamentalHz)) break;
      const float weight = 1.0f / static_cast<float>(h);
      s.fundamentals.push_back(fundamental / kMiddleCHz);
      s.strengths.push_back(weight * (peak.mag * peak.mag));
    }
  }
  const size_t n = s.fundamentals.size();
  for (auto* v : {&s.classes, &s.angles, &s.sines, &s.cosines}) v->resize(n);
  fast_log2(s.fundamentals, s.fundamentals);
  classes_and_angles(s.fundamentals.data(), n, s.classes.data(),
                     s.angles.data());
  fast_sincos(s.angles, s.sines, s.cosines);
  for (size_t i = 0; i < n; ++i) {
    if (s.angles[i] < 0.0f) continue;
    profile[static_cast<size_t>(s.classes[i])] += s.strengths[i] * s.cosines[i];
  }
}

void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile) {
  PeakScratch scratch;
  add_harmonic_pitch_classes(peaks, n_harmonics, profile, scratch);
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
      [&](size_t frame, std::span<const SpectralPeak> peaks,
          PeakScratch& scratch) {
        std::array<float, kPitchClasses> column{};
        add_harmonic_pitch_classes(peaks, n_harmonics, column, scratch);
        for (size_t pc = 0; pc < kPitchClasses; ++pc) {
          profile.at(pc, frame) = column[pc];
        }
      });
  if (!visited.ok()) return std::move(visited).failure();
  normalise_pitch_class_frames(profile);
  return profile;
}

}  // namespace kivolt
