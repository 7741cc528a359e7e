// Working storage of the spectral peak search and of what is computed from a
// frame's peaks (pitch classes, dissonance). One thread keeps one and reuses
// it for every frame it analyses, so that no frame allocates; passing it in
// also keeps the per-frame code free of thread-local lookups, which a shared
// library pays for on every access.
//
// Thread safety: one instance per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tonal/spectral_peaks.h"

namespace kivolt {

struct PeakScratch {
  // Peak search: a flag per bin, the local maxima, the refined candidates
  // and their sort keys.
  std::vector<uint8_t> flags;
  std::vector<size_t> maxima;
  std::vector<SpectralPeak> found;
  std::vector<uint64_t> keys;
  // Pitch classes: per (peak, harmonic) its fundamental over middle C, its
  // strength, its class and its distance (as an angle) to that class.
  std::vector<float> fundamentals, strengths, classes, angles, sines, cosines;
  // Dissonance: per peak its frequency, magnitude and decay rates; per pair
  // (i < j, in order) the two exponents, their exponentials and the weight.
  std::vector<float> freqs, mags, fast_rates, slow_rates;
  std::vector<float> fast_exponents, slow_exponents, fast_decays, slow_decays,
      weights;
};

}  // namespace kivolt
