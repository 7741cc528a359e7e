/*
 * Names a frequency ratio by reducing it into one octave and taking the first table entry within
 * kMatchTolerance. A ratio near no entry is printed with four decimals. The two entry points
 * differ only in whether the minor and augmented entries are tried.
 */
#include "core/notation/fjs.h"

#include <cmath>
#include <cstdio>

#include "core/notation/intervals.h"

namespace kivolt {
namespace {

// How close a reduced ratio must lie to a table ratio to take its name.
constexpr float kMatchTolerance = 0.01f;

struct NamedRatio {
  float ratio;
  const char* name;
  bool major_or_perfect;  // also tried by interval_to_fjs
};
// In the order tried.
constexpr NamedRatio kNamedRatios[] = {
    {1.0f, "P1", true},           {16.0f / 15.0f, "m2", false},
    {9.0f / 8.0f, "M2", true},    {6.0f / 5.0f, "m3", false},
    {5.0f / 4.0f, "M3", true},    {4.0f / 3.0f, "P4", true},
    {45.0f / 32.0f, "A4", false}, {3.0f / 2.0f, "P5", true},
    {8.0f / 5.0f, "m6", false},   {5.0f / 3.0f, "M6", true},
    {9.0f / 5.0f, "m7", false},   {15.0f / 8.0f, "M7", true}};

std::string name_ratio(float ratio, bool all_intervals) {
  const float reduced = octave_reduce(ratio);
  if (std::isnan(reduced)) return {};
  for (const NamedRatio& named : kNamedRatios) {
    // Example: 3.0 reduces to 1.5 and matches P5. 1.06 lies within 0.01 of 16/15 (about 1.0667),
    // so it is named m2 only when all intervals are tried.
    if ((all_intervals || named.major_or_perfect) &&
        std::fabs(reduced - named.ratio) < kMatchTolerance) {
      return named.name;
    }
  }
  // Reduced values lie in [1, 2), so "%.4f" writes at most six characters, which fit the buffer.
  char text[16];
  std::snprintf(text, sizeof text, "%.4f", static_cast<double>(reduced));
  return text;
}

}  // namespace

std::string interval_to_fjs(float interval) {
  return name_ratio(interval, false);
}

std::string hz_to_fjs(float hz, float ref_hz) {
  if (!(hz > 0.0f) || !(ref_hz > 0.0f)) return {};
  return name_ratio(hz / ref_hz, true);
}

}  // namespace kivolt
