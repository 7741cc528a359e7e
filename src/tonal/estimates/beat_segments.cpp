/*
 * Turns beat times into frame boundaries and averages each row of a frame matrix between them.
 * segment_boundaries sorts the beats, snaps them to frames, and drops any that come too soon after
 * the last kept boundary or too near the end. When fewer than two beats remain, it uses a
 * half-second grid instead. segment_means takes the boundaries as given, so they must ascend and
 * not exceed the column count.
 */
#include "tonal/estimates/beat_segments.h"

#include <algorithm>
#include <cmath>

#include "util/worker_pool.h"

namespace kivolt {
namespace {

// Segments without beats: about a beat at 120 BPM.
constexpr double kSegmentSecondsWithoutBeats = 0.5;
// A beat this close to the one before it (or to the start or the end)
// makes a segment too short to say anything about a chord.
constexpr double kShortestSegmentSeconds = 0.2;

}  // namespace

std::vector<size_t> segment_boundaries(std::span<const double> beat_seconds,
                                       double frame_seconds, size_t frames) {
  std::vector<double> sorted(beat_seconds.begin(), beat_seconds.end());
  std::sort(sorted.begin(), sorted.end());
  // For example, frames of about 0.0116 s (512 samples at 44100 Hz) give round(17.2) = 17 frames.
  const double shortest =
      std::max(1.0, std::round(kShortestSegmentSeconds / frame_seconds));
  std::vector<size_t> inside;
  // Starting at 0 means the first kept beat must also lie at least `shortest` frames after the
  // start.
  double previous = 0.0;
  for (double seconds : sorted) {
    const double frame = std::round(seconds / frame_seconds);
    if (frame - previous >= shortest &&
        frame + shortest <= static_cast<double>(frames)) {
      inside.push_back(static_cast<size_t>(frame));
      previous = frame;
    }
  }
  if (inside.size() < 2) {
    inside.clear();
    const size_t step = std::max<size_t>(
        1, static_cast<size_t>(
               std::round(kSegmentSecondsWithoutBeats / frame_seconds)));
    // At 0.0116 s per frame the step is 43 frames.
    for (size_t f = step; f < frames; f += step) inside.push_back(f);
  }
  std::vector<size_t> boundaries;
  boundaries.reserve(inside.size() + 2);
  boundaries.push_back(0);
  boundaries.insert(boundaries.end(), inside.begin(), inside.end());
  // Zero frames leave the single boundary {0}, which gives no segments.
  if (frames > 0) boundaries.push_back(frames);
  return boundaries;
}

Matrix<float> segment_means(MatrixView<float> frames,
                            std::span<const size_t> boundaries) {
  const size_t segments = boundaries.size() < 2 ? 0 : boundaries.size() - 1;
  auto out = Matrix<float>::zeros(frames.rows, segments);
  parallel_for(frames.rows, [&](size_t begin, size_t end) {
    for (size_t r = begin; r < end; ++r) {
      const auto row = frames.row(r);
      for (size_t s = 0; s < segments; ++s) {
        const size_t a = boundaries[s], b = boundaries[s + 1];
        double sum = 0.0;
        for (size_t t = a; t < b; ++t) sum += row[t];
        // Sums in double; an empty segment gets 0 instead of dividing by zero.
        out.at(r, s) = b > a ? static_cast<float>(sum / (b - a)) : 0.0f;
      }
    }
  });
  return out;
}

}  // namespace kivolt
