// The hidden Markov model of the chord decoder: how well each segment's
// bass and treble fit each chord state, and what moving between chords
// costs, more when the chord moved to lies outside the key.
//
// Thread safety: pure functions.
#pragma once

#include <optional>

#include "tonal/estimates/bass_treble_chroma.h"
#include "tonal/estimates/diatonic_chords.h"
#include "util/matrix.h"

namespace kivolt {

// kChordStates x columns of log likelihoods. A triad scores by the angle
// between its three tones and the treble joined by the bass note, and by
// where the bass lies: on the root most likely, on the fifth or third
// less, elsewhere rarely. "No chord" scores as a middling triad, and wins
// outright in segments with next to no tonal energy (silence, drums
// alone).
Matrix<float> chord_log_likelihoods(const BassTrebleChroma& chroma);

// kChordStates x kChordStates log transition weights (rows: from): staying
// costs nothing, a change a fixed amount, and a change to a triad outside
// `key` (when one is given) a little more.
Matrix<float> chord_log_transitions(std::optional<MusicalKey> key);

}  // namespace kivolt
