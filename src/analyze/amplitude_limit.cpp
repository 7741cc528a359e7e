#include "analyze/amplitude_limit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kivolt {

std::span<const float> limit_amplitude(std::span<const float> y,
                                       std::vector<float>& storage) {
  // Branch-free, so that the common case of a signal within the limit is one
  // vectorised pass.
  uint32_t beyond = 0;
  for (float v : y) beyond |= !(std::fabs(v) <= kMaxAnalysisAmplitude);
  if (beyond == 0) return y;
  storage.assign(y.begin(), y.end());
  for (float& v : storage) v = limited_amplitude(v);
  return storage;
}

}  // namespace kivolt
