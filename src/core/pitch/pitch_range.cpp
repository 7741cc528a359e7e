/*
 * Checks the pitch bounds that the YIN trackers share and turns them into lag and pitch-bin
 * counts. It also builds the InvalidParameter errors for a frame too short for fmin's period.
 * period_range and pitch_bin_count both validate before computing, and the two frame_too_short
 * overloads share one message prefix from needs_text.
 */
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
  // Example: with sr 16000, fmax 500 and fmin 60, the range is floor(32) = 32 and ceil(266.67) =
  // 267 samples.
  return PeriodRange{to_count(std::floor(rate / fmax)),
                     to_count(std::ceil(rate / fmin))};
}

Result<size_t> pitch_bin_count(float fmin, float fmax, float bins_per_octave) {
  const float ratio = fmax / fmin;
  if (!std::isfinite(ratio)) {
    return KivoltError::invalid_parameter(
        "fmin", "too far below fmax: fmax / fmin overflows float32");
  }
  // Example: fmin 50 and fmax 800 at 120 bins per octave give log2(16) = 4 and 480 + 1 = 481 bins,
  // counting both ends.
  return to_count(std::floor(bins_per_octave * std::log2(ratio))) + 1;
}

KivoltError frame_too_short(float fmin, size_t needed) {
  return KivoltError::invalid_parameter("fmin", needs_text(fmin, needed));
}

KivoltError frame_too_short(float fmin, size_t needed, size_t frame_length) {
  return KivoltError::invalid_parameter(
      "fmin", needs_text(fmin, needed) + ", got " + std::to_string(frame_length));
}

}  // namespace kivolt
