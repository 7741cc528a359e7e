// The chords and key of a signal, beyond the record's template matching:
// a tuned log-frequency spectrum, note activations that credit partials to
// their notes, bass and treble profiles per beat, and two passes of a
// chord decoder, the second preferring the triads of the key the first
// pass implies.
//
// Thread safety: pure function; the heavy loops run on the worker pool.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/kivolt_error.h"
#include "tonal/estimates/key_from_chords.h"

namespace kivolt {

struct TimedChord {
  double start_sec = 0.0;
  double end_sec = 0.0;
  std::string label;  // "C", "C#m", ..., "N"
};

struct ChordSequence {
  // Contiguous, from 0 to the signal's duration; no two neighbours share a
  // label. Empty for an empty signal.
  std::vector<TimedChord> chords;
  KeyEstimateWithConfidence key;
};

// The chords and key of y (sr Hz; sr > 0, samples finite), segmented at
// `beat_seconds` (ascending times; about half a second apart when fewer
// than two fall inside the signal). Errors: those of the transforms.
Result<ChordSequence> chord_sequence(std::span<const float> y, uint32_t sr,
                                     std::span<const double> beat_seconds);

}  // namespace kivolt
