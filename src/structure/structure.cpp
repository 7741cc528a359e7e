/*
 * Cuts the frame curves into overlapping windows and gives each window an energy score and a
 * 13-value feature vector. From these it derives section segments, a 1 to 10 energy level, and
 * intro and outro times. make_windows feeds both pick_boundaries and the energy statistics.
 * Segments must be built before the intro and outro are snapped to their starts.
 */
#include "structure/structure.h"

#include <algorithm>
#include <cmath>

#include "mood/energy.h"
#include "structure/boundaries.h"
#include "util/clamp.h"
#include "util/percentile.h"

namespace kivolt {
namespace {

// Windows of about one second every half second.
constexpr float kWindowSeconds = 1.0f;
constexpr float kHopSeconds = 0.5f;
constexpr float kMinCoverSeconds = 1e-6f;
// Boundaries this close to either end of the track start no section.
constexpr float kEdgeMarginSec = 4.0f;
constexpr float kMinSegmentSec = 0.001f;
// Intro and outro snap to a section boundary nearer than this.
constexpr float kSnapSec = 5.0f;
// The overall level spans mean window energies from 0.25 to 0.6.
constexpr float kLevelFloor = 0.25f;
constexpr float kLevelSpan = 0.6f - 0.25f;
constexpr float kLevelSteps = 9.0f;

// The three vectors run in step: index k of starts, energy and features describes the same window.
struct Windows {
  size_t hop = 1;              // frames between window starts
  std::vector<size_t> starts;  // first frame of each window
  std::vector<float> energy;
  std::vector<WindowFeatures> features;
};

float mean_over(std::span<const float> curve, size_t begin, size_t end,
                float count) {
  float sum = 0.0f;
  for (size_t t = begin; t < end; ++t) sum += curve[t];
  return sum / count;
}

// round(seconds * fps) frames, at least one.
size_t frames_of(float seconds, float fps) {
  // At 43.07 frames per second a window is 43 frames long and the hop is round(21.53) = 22.
  return std::max<size_t>(static_cast<size_t>(std::round(seconds * fps)), 1);
}

Windows make_windows(const StructureInputs& in) {
  const size_t n = in.rms.size();
  const size_t width = frames_of(kWindowSeconds, in.fps);
  Windows w;
  w.hop = frames_of(kHopSeconds, in.fps);
  const bool has_bandwidth = in.bandwidth.size() == n;
  std::vector<uint64_t> onsets(in.onset_frames.begin(), in.onset_frames.end());
  std::sort(onsets.begin(), onsets.end());
  const size_t mel_rows = in.mel_db.rows;
  std::vector<float> mel_mean(mel_rows);

  // The loop always emits at least one window, even for an empty rms curve, and stops after the
  // first window that reaches the end. With n = 100, width 43 and hop 22 it starts windows at 0,
  // 22, 44 and 66, and the last one covers frames 66 to 99.
  for (size_t s = 0;; s += w.hop) {
    const size_t end = std::min(s + width, n);
    const size_t covered = end > s ? end - s : 0;
    // Dividing by at least 1 keeps an empty window's means at 0 rather than NaN.
    const float c = static_cast<float>(std::max<size_t>(covered, 1));
    const size_t begin = std::min(s, end);
    // Onsets are counted in [begin, end) by two binary searches on the sorted copy.
    const float onset_count = static_cast<float>(
        std::lower_bound(onsets.begin(), onsets.end(), end) -
        std::lower_bound(onsets.begin(), onsets.end(), begin));
    const float density = onset_count / std::max(c / in.fps, kMinCoverSeconds);
    // A missing bandwidth curve contributes nothing: every width up to
    // 500 Hz scores 0.
    const float bandwidth =
        has_bandwidth ? mean_over(in.bandwidth, begin, end, c) : 0.0f;
    w.energy.push_back(energy_score(mean_over(in.rms, begin, end, c),
                                    mean_over(in.centroid, begin, end, c),
                                    density, bandwidth));
    for (size_t r = 0; r < mel_rows; ++r) {
      mel_mean[r] = mean_over(in.mel_db.row(r), begin, end, c);
    }
    WindowFeatures v{};
    // Only the first min(13, dct rows) feature values are filled, from the first min(mel rows, dct
    // cols) mel bands. The remaining feature values stay 0.
    for (size_t k = 0; k < kStructureFeatures && k < in.dct.rows; ++k) {
      float dot = 0.0f;
      for (size_t r = 0; r < mel_rows && r < in.dct.cols; ++r) {
        dot += in.dct.at(k, r) * mel_mean[r];
      }
      v[k] = dot;
    }
    w.features.push_back(v);
    w.starts.push_back(s);
    if (s + width >= n) break;
  }
  return w;
}

float mean(std::span<const float> values) {
  if (values.empty()) return 0.0f;
  float sum = 0.0f;
  for (const float v : values) sum += v;
  return sum / static_cast<float>(values.size());
}

uint8_t energy_level(float mean_energy) {
  const float level =
      std::round(kLevelSteps * clamp01((mean_energy - kLevelFloor) / kLevelSpan));
  // A mean of 0.425 lies halfway along the span, which gives round(4.5) = 5 and level 6. Means at
  // or below 0.25 give 1, and means at or above 0.6 give 10.
  return static_cast<uint8_t>(std::clamp(level, 0.0f, 255.0f)) + 1;
}

// Sections between the boundary times far enough from both ends, each with
// the mean energy of the windows starting in it (the track's mean where none
// does).
std::vector<SegmentEvent> make_segments(std::span<const float> boundaries,
                                        std::span<const float> window_times,
                                        std::span<const float> energy,
                                        float mean_energy, float duration) {
  std::vector<float> points = {0.0f};
  for (const float b : boundaries) {
    if (b > kEdgeMarginSec && b < duration - kEdgeMarginSec) points.push_back(b);
  }
  points.push_back(duration);
  std::sort(points.begin(), points.end());
  std::vector<float> kept;
  for (const float p : points) {
    // A point closer than 0.001 s to the previous kept point is dropped, so duplicate boundaries
    // produce no empty segment.
    if (kept.empty() || !(p - kept.back() < kMinSegmentSec)) kept.push_back(p);
  }
  std::vector<SegmentEvent> segments;
  for (size_t i = 0; i + 1 < kept.size(); ++i) {
    const float a = kept[i], b = kept[i + 1];
    if (!(b - a >= kMinSegmentSec)) continue;
    float sum = 0.0f;
    size_t count = 0;
    for (size_t k = 0; k < window_times.size(); ++k) {
      // A window belongs to a segment by its start time, using the half-open interval [a, b).
      if (window_times[k] >= a && window_times[k] < b) sum += energy[k], ++count;
    }
    segments.push_back(
        {a, b, count > 0 ? sum / static_cast<float>(count) : mean_energy});
  }
  // A non-positive duration, for example, leaves no segment, so one segment from 0 to
  // max(duration, 0) is used instead.
  if (segments.empty()) {
    segments.push_back({0.0f, std::max(duration, 0.0f), mean_energy});
  }
  return segments;
}

// The nearest segment start after the first that lies less than 5 s from
// `t` (the earlier among equals), or `t` itself.
float snap_to_boundary(float t, std::span<const SegmentEvent> segments) {
  if (segments.size() < 2) return t;
  float best = t, best_distance = kSnapSec;
  // The first segment is skipped as a snap target. For example, t = 28 with segment starts 0, 30
  // and 60 snaps to 30.
  for (size_t i = 1; i < segments.size(); ++i) {
    const float distance = std::fabs(segments[i].start_sec - t);
    if (distance < best_distance) {
      best = segments[i].start_sec;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

StructureResult analyze_structure(const StructureInputs& in) {
  const Windows w = make_windows(in);
  StructureResult result;
  result.energy_curve = w.energy;
  result.hop_sec = static_cast<float>(w.hop) / in.fps;
  const float mean_energy = mean(w.energy);
  result.energy_level = energy_level(mean_energy);

  std::vector<float> window_times(w.starts.size());
  for (size_t k = 0; k < w.starts.size(); ++k) {
    window_times[k] = static_cast<float>(w.starts[k]) / in.fps;
  }
  std::vector<float> boundary_times;
  for (const size_t k : pick_boundaries(w.features)) {
    boundary_times.push_back(window_times[k]);
  }
  result.segments = make_segments(boundary_times, window_times, w.energy,
                                  mean_energy, in.duration_sec);

  const float duration = in.duration_sec;
  const std::span<const float> energy = w.energy;
  const float p10 = percentile(energy, 10.0f);
  const float p90 = percentile(energy, 90.0f);
  // The threshold sits halfway between the 10th and 90th energy percentiles: with 0.2 and 0.6 it
  // is 0.4.
  const float threshold = p10 + 0.5f * (p90 - p10);
  float intro = 0.0f, outro = duration;
  for (size_t k = 0; k < energy.size(); ++k) {
    if (energy[k] >= threshold) {
      intro = window_times[k];
      break;
    }
  }
  // Counting down with k-- > 0 visits size - 1 down to 0 without unsigned wrap-around.
  for (size_t k = energy.size(); k-- > 0;) {
    if (energy[k] >= threshold) {
      // The outro begins one hop after the start of the last window at or above the threshold,
      // capped at the duration.
      outro = std::min(window_times[k] + result.hop_sec, duration);
      break;
    }
  }
  intro = snap_to_boundary(intro, result.segments);
  outro = snap_to_boundary(outro, result.segments);
  // If snapping makes the intro end meet or pass the outro start, both fall back to the whole
  // track: intro at 0 and outro at the duration.
  if (intro < outro) {
    result.intro_end_sec = std::max(intro, 0.0f);
    result.outro_start_sec = std::min(outro, duration);
  } else {
    result.intro_end_sec = 0.0f;
    result.outro_start_sec = duration;
  }
  return result;
}

}  // namespace kivolt
