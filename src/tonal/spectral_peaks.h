// Spectral peak picking with parabolic refinement: the peaks a pitch-class
// profile and the sensory dissonance are built from.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kivolt {

struct PeakScratch;

struct SpectralPeak {
  float freq;  // Hz, refined between neighbouring bins
  float mag;   // linear magnitude (square root of power), refined
};

// Where peaks may lie and how many are kept.
struct PeakLimits {
  size_t max_peaks = 50;
  float peak_threshold = 0.0f;  // minimum magnitude (not power)
  float min_freq = 40.0f;       // Hz, inclusive
  float max_freq = 5000.0f;     // Hz, inclusive
};

// The local maxima of `magnitudes` (bins 1 ... n-2, strictly above both
// neighbours and at least the threshold) whose bin frequency lies within the
// limits, refined by a parabola through the bin and its neighbours, ordered
// by magnitude, largest first (equal magnitudes keep bin order), at most
// max_peaks of them. `freqs` holds one frequency per bin. The result replaces
// the contents of `peaks`; the storage of both `peaks` and `scratch` is
// reused.
void detect_spectral_peaks_in_magnitudes(std::span<const float> magnitudes,
                                         std::span<const float> freqs,
                                         const PeakLimits& limits,
                                         PeakScratch& scratch,
                                         std::vector<SpectralPeak>& peaks);

// The same for a power spectrum frame (magnitudes are its square roots).
std::vector<SpectralPeak> detect_spectral_peaks(std::span<const float> power,
                                                std::span<const float> freqs,
                                                const PeakLimits& limits);

}  // namespace kivolt
