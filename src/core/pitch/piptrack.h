// Spectral peak tracking: every local maximum of each frame's magnitude
// spectrum, with its frequency refined by a parabola through the log
// magnitudes of the peak and its two neighbours.
//
// Thread safety: pure function; its frames may use the worker pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "core/spectrum.h"
#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

struct PitchPeaks {
  Matrix<float> pitches;     // Hz at each peak, 0 elsewhere
  Matrix<float> magnitudes;  // the peak's own |S|, 0 elsewhere
};

// Peaks of the centred, zero-padded Hann STFT of y (n_fft, hop_length,
// default n_fft / 4): two (n_fft/2 + 1) × n_frames matrices. Errors: those of
// stft (InvalidParameter "hop_length", InvalidAudio, InsufficientData).
Result<PitchPeaks> piptrack(std::span<const float> y, uint32_t sr, size_t n_fft,
                            std::optional<size_t> hop_length);

// What plan_piptrack has checked for fill_piptrack: the framing of y and
// the rate of its samples. Borrows y, so it must not outlive it.
struct PiptrackPlan {
  StftPlan stft;
  uint32_t sr = 0;

  size_t bins() const { return stft.bins(); }
  size_t n_frames() const { return stft.n_frames; }
};

// Every check of piptrack, with its errors in its order.
Result<PiptrackPlan> plan_piptrack(std::span<const float> y, uint32_t sr,
                                   size_t n_fft,
                                   std::optional<size_t> hop_length);

// Writes piptrack's two matrices (bins() × n_frames(), row-major) into
// pitches and magnitudes, every element. Errors: an InternalFault when
// either holds another number of elements, Fft when the transform cannot be
// planned.
Status fill_piptrack(const PiptrackPlan& plan, std::span<float> pitches,
                     std::span<float> magnitudes);

}  // namespace kivolt
