/*
 * Detects onsets in four steps: normalise an onset envelope to its maximum, keep frames that equal
 * their local maximum and exceed their local mean by delta, enforce a minimum spacing, and
 * optionally move each onset back to a preceding minimum. pick_windows turns 30 ms and 100 ms into
 * frame counts at the given rate and hop. pick_peaks scans frames in ascending order, so the
 * spacing check only sees onsets already accepted.
 */
#include "onset/onset_detect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/convert.h"
#include "onset/onset_strength.h"

namespace kivolt {
namespace {

constexpr float kPeakWindowSeconds = 0.03f;
constexpr float kMeanWindowSeconds = 0.1f;
constexpr float kPeakTolerance = 1e-15f;

// Window sizes in frames, from the sample rate and hop.
struct PickWindows {
  size_t max_before;
  size_t max_after;
  size_t mean_before;
  size_t mean_after;
  size_t spacing;
};

PickWindows pick_windows(uint32_t sr, size_t hop_length, size_t wait) {
  const auto frames = [&](float seconds) {
    return to_count((seconds * static_cast<float>(sr)) /
                    static_cast<float>(hop_length));
  };
  // The peak window is at least one frame back, however short 30 ms is at this rate and hop.
  const size_t peak = std::max<size_t>(1, frames(kPeakWindowSeconds));
  const size_t mean = frames(kMeanWindowSeconds);
  // The peak window spans max_before frames back and 1 forward. The mean window spans at least 1
  // back and mean + 1 forward. When wait is 0, the spacing defaults to the peak window.
  return {peak, 1, std::max<size_t>(1, mean), mean + 1, wait != 0 ? wait : peak};
}

std::vector<size_t> pick_peaks(std::span<const float> n, const PickWindows& w,
                               float delta) {
  std::vector<size_t> onsets;
  // Only called with a non-empty envelope, so last cannot wrap around.
  const size_t last = n.size() - 1;
  for (size_t l = 0; l < n.size(); ++l) {
    float local_max = -std::numeric_limits<float>::infinity();
    for (size_t i = l - std::min(l, w.max_before);
         i <= std::min(last, l + w.max_after); ++i) {
      if (!std::isnan(n[i]) && n[i] > local_max) local_max = n[i];
    }
    // A frame counts only if it equals the window maximum within a tiny tolerance, so every frame
    // of a flat plateau can qualify before spacing thins them out.
    if (!(std::fabs(n[l] - local_max) <= kPeakTolerance)) continue;
    const size_t lo = l - std::min(l, w.mean_before);
    const size_t hi = std::min(last, l + w.mean_after);
    float sum = 0.0f;
    for (size_t i = lo; i <= hi; ++i) sum += n[i];
    const float mean = sum / static_cast<float>(hi - lo + 1);
    // The mean includes the frame itself. A peak passes only if it is at least delta above that
    // mean.
    if (mean + delta > n[l]) continue;
    // Spacing is measured from the last accepted onset, so a rejected peak never blocks later
    // ones.
    if (!onsets.empty() && l - onsets.back() < w.spacing) continue;
    onsets.push_back(l);
  }
  return onsets;
}

// Moves each onset to the lowest envelope value between the previous
// (moved) onset and itself, the later frame winning ties.
void backtrack_to_minima(std::span<const float> e, std::vector<size_t>& onsets) {
  // lower follows each moved onset, so search ranges never overlap and the onsets stay ascending.
  size_t lower = 0;
  for (size_t& p : onsets) {
    if (p > lower) {
      size_t best = p;
      // Scans from p - 1 down to lower inclusive. The strict less-than keeps the later frame on
      // ties.
      for (size_t i = p; i-- > lower;) {
        if (e[i] < e[best]) best = i;
      }
      p = best;
    }
    lower = p;
  }
}

}  // namespace

Result<std::vector<size_t>> onset_detect(
    std::optional<std::span<const float>> y,
    std::optional<std::span<const float>> onset_envelope, uint32_t sr,
    size_t hop_length, bool backtrack, float delta, size_t wait) {
  std::vector<float> envelope;
  // The hop check below runs after this, so a given envelope with hop 0 still fails.
  if (onset_envelope) {
    envelope.assign(onset_envelope->begin(), onset_envelope->end());
  } else if (!y) {
    return KivoltError::invalid_parameter(
        "y", "either y or onset_envelope must be provided");
  } else {
    KV_ASSIGN_OR_RETURN(envelope, onset_strength(*y, sr, hop_length));
  }
  // The window sizes divide by the hop.
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  if (envelope.empty()) return std::vector<size_t>{};
  float peak = 0.0f;
  for (float v : envelope) {
    if (v > peak) peak = v;
  }
  // An envelope with no positive value yields no onsets, which also keeps the division below from
  // using zero or a negative peak.
  if (peak <= 0.0f) return std::vector<size_t>{};
  std::vector<float> normalised(envelope.size());
  for (size_t i = 0; i < envelope.size(); ++i) normalised[i] = envelope[i] / peak;
  std::vector<size_t> onsets =
      pick_peaks(normalised, pick_windows(sr, hop_length, wait), delta);
  // Backtracking reads the raw envelope. Dividing by a positive peak would not change where the
  // minima are.
  if (backtrack) backtrack_to_minima(envelope, onsets);
  return onsets;
}

}  // namespace kivolt
