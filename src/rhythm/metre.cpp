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

// The onset columns as standard scores over the beats; columns that do not
// vary are left out.
std::vector<std::vector<float>> standard_onsets(const BeatEvidence& evidence) {
  std::vector<std::vector<float>> columns;
  std::vector<float> column(evidence.beats());
  for (size_t c = 0; c < evidence.onsets.cols; ++c) {
    for (size_t i = 0; i < column.size(); ++i) column[i] = evidence.onsets.at(i, c);
    std::vector<float> z = standard_scores(column);
    if (!z.empty()) columns.push_back(std::move(z));
  }
  return columns;
}

// Mean product of each standard-score column with itself `lag` beats later.
float lagged_correlation(const std::vector<std::vector<float>>& columns,
                         size_t lag) {
  if (columns.empty() || lag == 0 || lag >= columns.front().size()) return 0.0f;
  const size_t n = columns.front().size();
  double sum = 0.0;
  for (const std::vector<float>& z : columns) {
    for (size_t i = 0; i + lag < n; ++i) sum += static_cast<double>(z[i]) * z[i + lag];
  }
  return static_cast<float>(sum / static_cast<double>(columns.size() * (n - lag)));
}

}  // namespace

Metre estimate_metre(const BeatEvidence& evidence) {
  Metre metre;
  if (evidence.beats() < kMinBeats) return metre;
  const std::vector<std::vector<float>> onsets = standard_onsets(evidence);
  const auto bar_score = [&](size_t bar_beats) {
    return lagged_correlation(onsets, bar_beats) +
           novelty_contrast(evidence, bar_beats);
  };
  const float three = bar_score(kThree);
  const float four = bar_score(kFour);
  const float six = bar_score(2 * kThree);
  const float eight = bar_score(2 * kFour);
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
