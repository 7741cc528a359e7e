// The semitone grid the estimates read notes on, and the tuning that puts
// it on the recording's notes: a recording tuned a little sharp or flat of
// A4 = 440 Hz would otherwise fall between two semitones.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>

#include "error/kivolt_error.h"
#include "tonal/estimates/log_spectrum.h"

namespace kivolt {

// The notes: six octaves from C1 (MIDI 24) to B6.
inline constexpr int kLowestNote = 24;
inline constexpr size_t kNoteOctaves = 6;
inline constexpr size_t kSemitones = 12 * kNoteOctaves;

// Frequency (Hz) of semitone s above C1 at A4 = 440 Hz.
float semitone_hz(size_t s);

// The deviation of the spectrum's peaks from the equal-tempered grid, in
// semitones ([-0.5, 0.5]): pitch_tuning of the peaks of the time-averaged
// spectrum that reach a tenth of the largest, each refined between bands.
// `layout` is the spectrum's, with tuning 0.
Result<float> log_spectrum_tuning(const LogSpectrum& spectrum,
                                  const LogSpectrumLayout& layout);

}  // namespace kivolt
