/*
 * Turns the per-frame loudness flags of nonsilent_frames into sample intervals. split walks the
 * flags, opening an interval at a loud frame after a silent one and closing it at the next silent
 * frame. split_with_constraints first merges intervals across short pauses and then drops short
 * ones, in that order.
 */
#include "effects/split.h"

#include <algorithm>

#include "core/convert.h"
#include "effects/nonsilent_frames.h"

namespace kivolt::effects {
namespace {

size_t duration_samples(double seconds, uint32_t sr) {
  // The product is formed in float and handed to to_count; 0.1 s at 22050 Hz gives 2205 samples.
  return to_count(static_cast<float>(seconds) * static_cast<float>(sr));
}

// Joins each interval to the one before when the pause between them is
// shorter than min_gap samples.
std::vector<Interval> merge_short_pauses(const std::vector<Interval>& intervals,
                                         size_t min_gap) {
  std::vector<Interval> merged;
  for (const Interval& next : intervals) {
    if (!merged.empty()) {
      Interval& last = merged.back();
      // Touching or overlapping intervals count as a gap of 0, avoiding an unsigned underflow;
      // they merge whenever min_gap is positive.
      const size_t gap = next.start > last.end ? next.start - last.end : 0;
      if (gap < min_gap) {
        // The merged interval keeps the earlier start and takes the later end.
        last.end = next.end;
        continue;
      }
    }
    merged.push_back(next);
  }
  return merged;
}

}  // namespace

Result<std::vector<Interval>> split(std::span<const float> y,
                                    size_t frame_length, size_t hop_length,
                                    float top_db) {
  KV_ASSIGN_OR_RETURN(const FrameLoudness frames,
                      nonsilent_frames(y, frame_length, hop_length, top_db));
  std::vector<Interval> intervals;
  if (frames.all_silent) return intervals;
  bool inside = false;
  size_t start = 0;
  for (size_t k = 0; k < frames.loud.size(); ++k) {
    if (frames.loud[k] && !inside) {
      start = k * hop_length;
      inside = true;
    } else if (!frames.loud[k] && inside) {
      // k · hop_length can pass len(y) for the last frames of the centred framing, hence the cap.
      intervals.push_back({start, std::min(k * hop_length, y.size())});
      inside = false;
    }
  }
  // A run still open after the last frame extends to the end of the signal.
  if (inside) intervals.push_back({start, y.size()});
  return intervals;
}

Result<std::vector<Interval>> split_with_constraints(
    std::span<const float> y, uint32_t sr, float top_db, size_t frame_length,
    size_t hop_length, std::optional<double> min_silence_duration,
    std::optional<double> min_signal_duration) {
  KV_ASSIGN_OR_RETURN(std::vector<Interval> intervals,
                      split(y, frame_length, hop_length, top_db));
  if (min_silence_duration) {
    intervals = merge_short_pauses(intervals,
                                   duration_samples(*min_silence_duration, sr));
  }
  if (min_signal_duration) {
    const size_t min_length = duration_samples(*min_signal_duration, sr);
    // This runs after merging, so a short burst joined to a neighbour across a short pause
    // survives as part of the longer interval.
    std::erase_if(intervals, [&](const Interval& i) {
      return i.end - i.start < min_length;
    });
  }
  return intervals;
}

}  // namespace kivolt::effects
