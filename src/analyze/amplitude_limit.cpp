#include "analyze/amplitude_limit.h"

#include <algorithm>
#include <cmath>

namespace kivolt {

std::span<const float> limit_amplitude(std::span<const float> y,
                                       std::vector<float>& storage) {
  const bool within = std::all_of(y.begin(), y.end(), [](float v) {
    return std::fabs(v) <= kMaxAnalysisAmplitude;
  });
  if (within) return y;
  storage.assign(y.begin(), y.end());
  for (float& v : storage) {
    v = std::clamp(v, -kMaxAnalysisAmplitude, kMaxAnalysisAmplitude);
  }
  return storage;
}

}  // namespace kivolt
