// Semitone magnitudes read from a LogSpectrum at the recording's own
// tuning, so that a band tuned a little sharp or flat of A4 = 440 Hz still
// falls on its note rather than between two.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

#include "error/kivolt_error.h"
#include "tonal/estimates/log_spectrum.h"
#include "util/matrix.h"

namespace kivolt {

inline constexpr size_t kSemitones = 12 * kLogSpectrumOctaves;

// The deviation of the spectrum's peaks from the equal-tempered grid, in
// semitones ([-0.5, 0.5]): pitch_tuning of the peaks of the time-averaged
// spectrum that reach a tenth of the largest, each refined between bands.
Result<float> log_spectrum_tuning(const LogSpectrum& spectrum);

// kSemitones x frames: row s is the magnitude at semitone s above C1
// shifted by `tuning` semitones, interpolated between the bands around it.
Matrix<float> tuned_semitones(const LogSpectrum& spectrum, float tuning);

// Frequency (Hz) of semitone s above C1 at A4 = 440 Hz.
float semitone_hz(size_t s);

}  // namespace kivolt
