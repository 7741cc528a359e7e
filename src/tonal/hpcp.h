// The harmonic pitch-class profile (HPCP): spectral peaks folded onto the
// twelve semitones of the octave, each peak counted at its own pitch and as
// the upper harmonic of lower ones.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>

#include "error/kivolt_error.h"
#include "tonal/spectral_peaks.h"
#include "util/matrix.h"

namespace kivolt {

inline constexpr size_t kPitchClasses = 12;

// Adds the contributions of one frame's peaks to `profile` (row 0 = C, in
// semitone order): for harmonic h = 1 ... n_harmonics, the peak read as
// harmonic h of f / h (while f / h >= 20 Hz) adds (1 / h) · mag² · cos(π · d)
// to the nearest pitch class, d being the distance to it in semitones (only
// while d < 0.5). Not normalised.
void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile);

// The same, with working storage reused across calls.
void add_harmonic_pitch_classes(std::span<const SpectralPeak> peaks,
                                size_t n_harmonics,
                                std::span<float, kPitchClasses> profile,
                                PeakScratch& scratch);

// Divides every frame (column) of a 12 x frames profile by its sum when the
// sum is positive, so that each frame is a distribution over pitch classes.
void normalise_pitch_class_frames(Matrix<float>& profile);

// The normalised profile (12 x frames) of a power spectrogram (bins x
// frames), one frame per column, from the peaks within `limits`.
// Errors: ShapeMismatch unless `freqs` holds one frequency per bin.
Result<Matrix<float>> hpcp(MatrixView<float> power, std::span<const float> freqs,
                           size_t n_harmonics, const PeakLimits& limits);

}  // namespace kivolt
