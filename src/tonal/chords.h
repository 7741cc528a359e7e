// Chord recognition: averaged pitch-class vectors matched against the 24
// major and minor triads, segmented by beats or by fixed blocks of frames,
// turned into timed chord events, and summarised.
//
// Thread safety: pure functions over constant tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/kivolt_error.h"
#include "tonal/hpcp.h"
#include "util/matrix.h"

namespace kivolt {

struct ChordMatch {
  std::string_view quality;  // "maj" or "min"
  size_t root;               // pitch class 0 ... 11
  float score;               // cosine similarity with the triad
};

// A chord sounding from start_sec to end_sec.
struct ChordEvent {
  std::string label;
  float start_sec = 0.0f;
  float end_sec = 0.0f;
};

struct ChordDescriptors {
  std::string predominant_chord;
  uint64_t n_unique = 0;
  float chord_change_rate = 0.0f;  // changes per second
};

// The triad closest in angle to `pitch_classes`; the first of the templates
// (major C, minor C, major C#, ...) wins ties, and a vector without energy
// gives C major with score 0.
ChordMatch match_chord(std::span<const float, kPitchClasses> pitch_classes);

// The root's sharp name, with "m" appended for quality "min": "C#m", "A".
std::string format_chord(size_t root, std::string_view quality);

// The beats, preceded by 0 unless they start there and followed by n_frames
// unless they reach it.
std::vector<uint64_t> chord_boundaries(std::span<const uint64_t> beats,
                                       uint64_t n_frames);

// One label per segment between consecutive boundaries of the beats over the
// frames of `pitch_classes` (12 rows or more, one column per frame): the chord
// of the segment's mean vector, "N" for a segment without frames. No beats or
// no frames give no labels.
// Errors: ShapeMismatch for fewer than 12 rows.
Result<std::vector<std::string>> chords_from_beats(
    MatrixView<float> pitch_classes, std::span<const uint64_t> beats);

// One label per consecutive block of `segment_frames` frames (0 counts as 1),
// the last block possibly shorter.
// Errors: ShapeMismatch for fewer than 12 rows.
Result<std::vector<std::string>> chords_from_frames(
    MatrixView<float> pitch_classes, uint64_t segment_frames);

// The most frequent label (the byte-wise smallest among equals), the number
// of distinct labels and the label changes per second of `duration_sec`
// (0 when it is not positive). No labels give ("N", 0, 0).
ChordDescriptors chord_descriptors(std::span<const std::string> labels,
                                   float duration_sec);

// The labels of chords_from_beats over the same beats and frame count as
// timed events at a hop of 512 samples: runs of one label merge into one
// event, the first starts at 0 and the last ends at `duration_sec`.
std::vector<ChordEvent> chord_events_from_labels(
    std::span<const std::string> labels, std::span<const uint64_t> beats,
    uint64_t n_frames, float sr, float duration_sec);

}  // namespace kivolt
