#include "rhythm/metre.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "rhythm/standard_scores.h"
#include "util/clamp.h"

namespace kivolt {
namespace {

// Three bars of four beats: fewer beats leave nothing to compare.
constexpr size_t kMinBeats = 12;
constexpr size_t kThree = 3;
constexpr size_t kFour = 4;

// How much the bar-to-bar novelty at the strongest phase of a bar of
// `bar_beats` exceeds its mean over all phases, relative to that mean.
float novelty_contrast(const BeatEvidence& evidence, size_t bar_beats) {
  const std::vector<float> novelty = bar_novelty(evidence, bar_beats);
  const std::vector<float> phases = phase_means(novelty, bar_beats);
  double sum = 0.0, best = 0.0;
  size_t counted = 0;
  for (float v : phases) {
    if (std::isnan(v)) continue;
    sum += v;
    best = std::max(best, static_cast<double>(v));
    ++counted;
  }
  if (counted == 0) return 0.0f;
  const double mean = sum / static_cast<double>(counted);
  return mean > 0.0 ? static_cast<float>((best - mean) / mean) : 0.0f;
}

float bar_score(const BeatEvidence& evidence, size_t bar_beats) {
  return onset_periodicity(evidence, bar_beats) +
         novelty_contrast(evidence, bar_beats);
}

}  // namespace

float onset_periodicity(const BeatEvidence& evidence, size_t lag) {
  const size_t n = evidence.beats();
  if (lag == 0 || lag >= n) return 0.0f;
  double sum = 0.0;
  size_t columns = 0;
  for (size_t c = 0; c < evidence.onsets.cols; ++c) {
    std::vector<float> column(n);
    for (size_t i = 0; i < n; ++i) column[i] = evidence.onsets.at(i, c);
    const std::vector<float> z = standard_scores(column);
    if (z.empty()) continue;
    for (size_t i = 0; i + lag < n; ++i) sum += static_cast<double>(z[i]) * z[i + lag];
    ++columns;
  }
  if (columns == 0) return 0.0f;
  return static_cast<float>(sum / static_cast<double>(columns * (n - lag)));
}

Metre estimate_metre(const BeatEvidence& evidence) {
  Metre metre;
  if (evidence.beats() < kMinBeats) return metre;
  const float three = bar_score(evidence, kThree);
  const float four = bar_score(evidence, kFour);
  const float six = bar_score(evidence, 2 * kThree);
  const float eight = bar_score(evidence, 2 * kFour);
  // Each metre is as likely as its better bar length; ties go to 4/4.
  const float triple = std::max(three, six);
  const float quadruple = std::max(four, eight);
  const bool is_triple = triple > quadruple;
  const size_t beats = is_triple ? kThree : kFour;
  const float single = is_triple ? three : four;
  const float doubled = is_triple ? six : eight;
  // The plain bar unless only the doubled one repeats at all.
  metre.bar_beats = single > 0.0f || doubled <= 0.0f ? beats : 2 * beats;
  metre.signature.label = std::to_string(beats) + "/4";
  // The margin in units of correlation: a metre that repeats fully where
  // the other does not at all is certain.
  metre.signature.confidence = clamp01(std::fabs(triple - quadruple));
  return metre;
}

}  // namespace kivolt
