// The harmonic pitch-class profile (HPCP): spectral peaks folded onto the
// twelve semitones of the octave, each peak counted at its own pitch and as
// the upper harmonic of lower ones.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>

#include "tonal/spectral_peaks.h"

namespace kivolt {

inline constexpr size_t kPitchClasses = 12;

// Adds the contributions of one frame's peaks to `profile` (row 0 = C, in
// semitone order): for harmonic h = 1 ... n_harmonics, the peak read as
// harmonic h of f / h (when f / h >= 20 Hz) adds (1 / h) · mag² · cos(π · d)
// to the nearest pitch class, d being the distance to it in semitones (only
// while d < 0.5). Not normalised.
void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile);

}  // namespace kivolt
