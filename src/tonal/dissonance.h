// Sensory dissonance of a set of spectral peaks: the Plomp-Levelt roughness
// of every pair of partials in Sethares' parameterisation, weighted by the
// product of their magnitudes.
//
// Thread safety: pure functions.
#pragma once

#include <span>

#include "tonal/spectral_peaks.h"

namespace kivolt {

// Weighted mean pair roughness in [0, 1]; 0 with fewer than two peaks or no
// positive weight. Pairs are visited in the order of `peaks`.
float dissonance_from_peaks(std::span<const SpectralPeak> peaks);

}  // namespace kivolt
