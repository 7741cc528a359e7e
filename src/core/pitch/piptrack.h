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

}  // namespace kivolt
