// The magnitude spectrum of a signal on a logarithmic frequency axis, three
// bands per semitone from C1 to B7, for the key and chord estimates.
//
// Each octave is a constant-Q transform of the signal halved by the
// half-band decimator until that octave lies well below its Nyquist
// frequency: the transform's own halving keeps no anti-alias filter, and
// without one the treble folds into the bass octaves, where the estimates
// look for the bass note.
//
// Thread safety: pure function; the octaves run on the worker pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

inline constexpr size_t kBandsPerSemitone = 3;
inline constexpr size_t kLogSpectrumOctaves = 7;
// MIDI note of the lowest octave's first semitone (C1).
inline constexpr int kLogSpectrumLowestNote = 24;

struct LogSpectrum {
  // (kBandsPerSemitone * 12 * kLogSpectrumOctaves) x frames; band
  // kBandsPerSemitone * s + 1 is centred on semitone s above C1 at
  // A4 = 440 Hz, its neighbours a third of a semitone below and above.
  Matrix<float> magnitude;
  double frame_seconds = 0.0;  // hop between frames; frame t is centred at
                               // t * frame_seconds
};

// Frequency (Hz) of band k of LogSpectrum::magnitude.
float log_spectrum_band_hz(size_t band);

// The spectrum of y (sr Hz, finite, non-empty) with frames about 46 ms
// apart. Rates too low for the top octave leave its bands at 0. Errors:
// those of resample and cqt.
Result<LogSpectrum> log_spectrum(std::span<const float> y, uint32_t sr);

}  // namespace kivolt
