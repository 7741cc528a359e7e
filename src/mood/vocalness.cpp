#include "mood/vocalness.h"

#include <algorithm>

namespace kivolt {
namespace {

// Below this mean RMS there is nothing to sing.
constexpr float kSilentRms = 1e-5f;
// The divisor 2.05 - 1.35 as float32 arithmetic gives it: just below 0.7.
constexpr float kVocalContrastSpan = 2.05f - 1.35f;

}  // namespace

float vocal_score(float rms_mean, std::span<const float> contrast_mean,
                  float flatness_mean) {
  if (rms_mean < kSilentRms) return 0.0f;
  const float mid =
      (contrast_mean[2] + contrast_mean[3] + contrast_mean[4]) / 3.0f;
  const float a = std::max(0.0f, (2.05f - mid) / kVocalContrastSpan);
  const float b = std::max(0.0f, (flatness_mean - 0.02f) / 0.05f);
  return std::min(std::min(a, 1.0f) + 0.15f * std::min(b, 1.0f), 1.0f);
}

}  // namespace kivolt
