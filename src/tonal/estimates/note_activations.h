// How strongly each note sounds, from semitone magnitudes: the magnitudes
// are explained as a non-negative sum of harmonic note templates (partial h
// at 0.6^(h - 1) of the fundamental), so that the upper partials of a bass
// note are credited to the bass note and not read as notes of their own (its
// third partial is the fifth above, which spectral peaks alone would count
// as part of the chord).
//
// The template correlations are the harmonic salience of the magnitudes;
// the non-negative least-squares fit on top of them is solved by coordinate
// descent on the templates' Gram matrix.
//
// Thread safety: pure function; the segments run on the worker pool.
#pragma once

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// kSemitones x columns of note activations for kSemitones x columns of
// semitone magnitudes (row s at semitone_hz(s)), each column with its
// broadband background (the mean over the surrounding octave) removed
// first. Errors: those of salience.
Result<Matrix<float>> note_activations(MatrixView<float> semitones);

}  // namespace kivolt
