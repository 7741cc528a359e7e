// The chords and key of a signal, beyond the record's template matching, in
// two steps around the beat tracking that lies between them: the tuned
// semitone spectrum of the signal (with an onset envelope for the beat
// tracker), then per beat the notes, the bass and treble profiles, and two
// passes of a chord decoder, the second preferring the triads of the key
// the first pass implies.
//
// Thread safety: pure functions; the heavy loops run on the worker pool.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/kivolt_error.h"
#include "tonal/estimates/key_from_chords.h"
#include "util/matrix.h"

namespace kivolt {

struct TonalFrames {
  Matrix<float> semitones;  // kSemitones x frames, row 0 = C1, tuned
  std::vector<float> onset_envelope;  // one value per frame
  size_t hop = 0;             // samples between frames at the signal's rate
  double frame_seconds = 0.0;
  double duration = 0.0;      // of the signal, in seconds
};

struct TimedChord {
  double start_sec = 0.0;
  double end_sec = 0.0;
  std::string label;  // "C", "C#m", ..., "N"
};

struct ChordSequence {
  // Contiguous, from 0 to the signal's duration; no two neighbours share a
  // label. A single "N" when the signal holds no frame (a rate too low for
  // any note).
  std::vector<TimedChord> chords;
  KeyEstimateWithConfidence key;
};

// The frames of y (sr Hz; sr > 0, samples finite, y not empty), about
// 46 ms apart. Errors: those of the transforms.
Result<TonalFrames> tonal_frames(std::span<const float> y, uint32_t sr);

// The chords and key, segmented at `beat_seconds` (about half a second
// apart when fewer than two fall inside the signal). Errors: those of the
// decoder (none for frames from tonal_frames).
Result<ChordSequence> chord_sequence(const TonalFrames& frames,
                                     std::span<const double> beat_seconds);

}  // namespace kivolt
