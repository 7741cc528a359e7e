// The key of a piece from its decoded chords, its bass and its pitch-class
// profile. The profile alone cannot tell a minor key from its relative major
// (i–iv–bVII–bIII holds the same notes as I–ii–V–vi), so each key is also
// scored by how much of the piece its own triads cover, how often its tonic
// triad sounds, above all where phrases begin and end, and how often the
// bass rests on its tonic.
//
// Thread safety: pure function.
#pragma once

#include <span>

#include "tonal/estimates/bass_treble_chroma.h"
#include "tonal/estimates/diatonic_chords.h"

namespace kivolt {

struct KeyEstimateWithConfidence {
  MusicalKey key;
  // The weight of the best key among all 24 when the scores are read as
  // log odds, shrunk in proportion when the chords heard last less than
  // ten seconds: [0, 1], 0 without any chord.
  float confidence = 0.0f;
};

// `states` holds the chord state of each segment, `seconds` each segment's
// duration, `chroma` each segment's bass and treble (same column count).
// Without any tonal content: C major.
KeyEstimateWithConfidence key_from_chords(std::span<const size_t> states,
                                          std::span<const double> seconds,
                                          const BassTrebleChroma& chroma);

}  // namespace kivolt
