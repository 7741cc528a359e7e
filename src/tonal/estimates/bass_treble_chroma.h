// Pitch-class profiles of the bass and of the treble, from note
// activations: the bass register says which chord tone is at the bottom
// (the root, most often), the treble which tones the chord holds.
//
// Thread safety: pure function.
#pragma once

#include "util/matrix.h"

namespace kivolt {

struct BassTrebleChroma {
  Matrix<float> bass;    // 12 x columns, row 0 = C
  Matrix<float> treble;  // 12 x columns, row 0 = C
};

// The activations (kSemitones x columns, row 0 = C1) folded onto pitch
// classes: the bass from C1 up to E3, fading out towards G3; the treble
// from G3 (fading in from C3) up.
BassTrebleChroma bass_treble_chroma(MatrixView<float> notes);

}  // namespace kivolt
