#include "core/pitch/pitch_range.h"

#include <cmath>

#include "core/convert.h"
#include "util/decimal_text.h"

namespace kivolt {
namespace {

std::string needs_text(float fmin, size_t needed) {
  return "fmin=" + shortest_decimal(fmin) + "Hz requires frame_length >= " +
         std::to_string(needed);
}

}  // namespace

Result<PeriodRange> period_range(uint32_t sr, float fmin, float fmax) {
  if (!(std::isfinite(fmin) && fmin > 0.0f)) {
    return KivoltError::invalid_parameter("fmin",
                                          "must be a finite frequency > 0");
  }
  if (!(std::isfinite(fmax) && fmax > fmin)) {
    return KivoltError::invalid_parameter("fmax",
                                          "must be finite and greater than fmin");
  }
  const float rate = static_cast<float>(sr);
  return PeriodRange{to_count(std::floor(rate / fmax)),
                     to_count(std::ceil(rate / fmin))};
}

KivoltError frame_too_short(float fmin, size_t needed) {
  return KivoltError::invalid_parameter("fmin", needs_text(fmin, needed));
}

KivoltError frame_too_short(float fmin, size_t needed, size_t frame_length) {
  return KivoltError::invalid_parameter(
      "fmin", needs_text(fmin, needed) + ", got " + std::to_string(frame_length));
}

}  // namespace kivolt
