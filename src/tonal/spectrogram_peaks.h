// The spectral peaks of every frame of a power spectrogram, the common first
// step of the spectrogram-wide pitch-class profile and dissonance.
//
// Thread safety: `visit` runs concurrently for distinct frames and must only
// write to state that belongs to its own frame.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "error/kivolt_error.h"
#include "tonal/peak_scratch.h"
#include "tonal/spectral_peaks.h"
#include "util/matrix.h"

namespace kivolt {

using FramePeaksVisitor = std::function<void(
    size_t frame, std::span<const SpectralPeak> peaks, PeakScratch& scratch)>;

// Detects the peaks of every column of `power` (bins x frames) against the
// bin frequencies `freqs` and hands them to `visit`, frames in parallel,
// with the scratch storage of the thread that found them.
// Errors: ShapeMismatch unless `freqs` holds one frequency per bin.
Status visit_frame_peaks(MatrixView<float> power, std::span<const float> freqs,
                         const PeakLimits& limits,
                         const FramePeaksVisitor& visit);

}  // namespace kivolt
