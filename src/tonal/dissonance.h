// Sensory dissonance of a set of spectral peaks: the Plomp-Levelt roughness
// of every pair of partials in Sethares' parameterisation, weighted by the
// product of their magnitudes.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>

#include "error/kivolt_error.h"
#include "tonal/spectral_peaks.h"
#include "util/matrix.h"

namespace kivolt {

// Weighted mean pair roughness in [0, 1]; 0 with fewer than two peaks, no
// positive weight or magnitudes that make it undefined (NaN, inf / inf).
// The sums over pairs are taken in a fixed order that does not depend on
// the processor.
float dissonance_from_peaks(std::span<const SpectralPeak> peaks);

// The same, with working storage reused across calls.
float dissonance_from_peaks(std::span<const SpectralPeak> peaks,
                            PeakScratch& scratch);

// dissonance_from_peaks of the peaks (freqs[i], mags[i]), in that order.
// Errors: ShapeMismatch unless both hold as many values.
Result<float> dissonance_from_peak_lists(std::span<const float> freqs,
                                         std::span<const float> mags);

// The mean over the frames (columns) of a power spectrogram (bins x frames)
// of each frame's dissonance, from its peaks between 40 and 5000 Hz; frames
// with fewer than two peaks count as 0, and no frames give 0.
// Errors: ShapeMismatch unless `freqs` holds one frequency per bin.
Result<float> dissonance(MatrixView<float> power, std::span<const float> freqs,
                         float peak_threshold, size_t max_peaks);

}  // namespace kivolt
