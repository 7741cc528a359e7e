/*
 * Picks the downbeat phase by adding up, per phase of a bar, the mean standard scores of three
 * kinds of beat evidence, then collects the beats of the winning phase; it also rates how steady
 * the beat spacing is from the median interval. add_phase_scores only adds to the scores, so a
 * feature that does not vary adds nothing to any phase.
 */
#include "rhythm/beat_grid.h"

#include <algorithm>
#include <cmath>

#include "rhythm/standard_scores.h"
#include "util/clamp.h"
#include "util/median.h"

namespace kivolt {
namespace {

// Adds the phase means (bars of `period` beats) of the standard scores of
// `values` to `scores`, one per phase.
void add_phase_scores(std::span<const float> values, size_t period,
                      std::span<float> scores) {
  const std::vector<float> z = standard_scores(values);
  // An empty result (fewer than two values that are not NaN, or no spread) leaves every phase's
  // score unchanged.
  if (z.empty()) return;
  const std::vector<float> means = phase_means(z, period, scores.size());
  for (size_t p = 0; p < scores.size(); ++p) {
    // A phase whose mean is NaN has no values; skipping it keeps that NaN out of the sum, e.g.
    // where bar_novelty leaves beats NaN.
    if (!std::isnan(means[p])) scores[p] += means[p];
  }
}

}  // namespace

std::vector<size_t> detect_downbeats(std::span<const size_t> beats,
                                     const BeatEvidence& evidence,
                                     size_t beats_per_bar) {
  if (beats.empty()) return {};
  if (beats_per_bar <= 1) return {beats.begin(), beats.end()};
  // With fewer beats than a bar, only the phases that hold a beat are candidates.
  const size_t phases = std::min(beats.size(), beats_per_bar);
  std::vector<float> scores(phases, 0.0f);
  // Evidence of another length cannot be read per beat, so all scores stay 0 and phase 0 wins.
  if (evidence.beats() == beats.size()) {
    std::vector<float> low(beats.size());
    // Column 0 of the onsets is the low register at the beat.
    for (size_t i = 0; i < beats.size(); ++i) low[i] = evidence.onsets.at(i, 0);
    add_phase_scores(low, beats_per_bar, scores);
    add_phase_scores(evidence.lowness, beats_per_bar, scores);
    add_phase_scores(bar_novelty(evidence, beats_per_bar), beats_per_bar, scores);
  }
  const size_t phase = static_cast<size_t>(
      std::max_element(scores.begin(), scores.end()) - scores.begin());
  std::vector<size_t> downbeats;
  for (size_t i = phase; i < beats.size();
       i = next_in_phase(i, beats_per_bar, beats.size())) {
    downbeats.push_back(beats[i]);
  }
  return downbeats;
}

float grid_stability(std::span<const size_t> beats) {
  if (beats.size() < 3) return 0.0f;
  std::vector<float> intervals(beats.size() - 1);
  for (size_t i = 0; i + 1 < beats.size(); ++i) {
    intervals[i] =
        static_cast<float>(beats[i + 1]) - static_cast<float>(beats[i]);
  }
  const float m = median(intervals);
  // The negated test also turns a NaN median into 0. Example: intervals 10, 10, 12 give median 10
  // and deviations 0, 0, 2 with median 0, so the result is 1.
  if (!(m > 0.0f)) return 0.0f;
  for (float& d : intervals) d = std::fabs(d - m);
  return clamp01(1.0f - median(intervals) / m);
}

}  // namespace kivolt
