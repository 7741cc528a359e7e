#include "tonal/hpcp.h"

#include <cmath>

#include "util/constants.h"

namespace kivolt {
namespace {

// Pitch classes count from middle C.
constexpr float kMiddleCHz = 261.6256f;
// Harmonics whose fundamental would lie below hearing are not counted.
constexpr float kLowestFundamentalHz = 20.0f;

}  // namespace

void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile) {
  const float classes = static_cast<float>(kPitchClasses);
  for (const SpectralPeak& peak : peaks) {
    for (size_t h = 1; h <= n_harmonics; ++h) {
      const float fundamental = peak.freq / static_cast<float>(h);
      if (fundamental < kLowestFundamentalHz) continue;
      const float s = classes * std::log2(fundamental / kMiddleCHz);
      const float pc = std::fmod(std::fmod(s, classes) + classes, classes);
      const float r = std::round(pc);
      // Measured before wrapping, so a pc of 11.5 or more counts for C.
      const float d = std::fabs(pc - r);
      if (!(d < 0.5f)) continue;
      const float weight = 1.0f / static_cast<float>(h);
      profile[static_cast<size_t>(r) % kPitchClasses] +=
          weight * (peak.mag * peak.mag) * std::cos(kPi * d);
    }
  }
}

}  // namespace kivolt
