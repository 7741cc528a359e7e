// The variable-Q transform of a mono float32 signal and its constant-Q
// special cases, computed octave by octave from the top: each octave's bands
// are read from the STFT of the signal at the current rate, and the signal is
// decimated by two (while the hop stays even) before the next lower octave.
//
// Results are (n_bins, n_frames), rows in increasing frequency; band k has
// centre frequency 2^(k / bins_per_octave) fmin (fmin defaults to C1,
// 32.7032 Hz).
//
// Thread safety: pure functions; the STFT of each octave may run its frames
// on the process-wide worker pool.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <span>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// Octaves a transform may span: float32 frequencies run out of range after
// about 277, so any more would only add empty bands.
inline constexpr uint64_t kMaxCqOctaves = 256;

// Complex variable-Q spectrogram of y (sr Hz): bands widened by gamma (Hz)
// when gamma > 0. Errors: InvalidParameter "n_bins" (0, more than
// kMaxCqOctaves octaves, or a result too large), "bins_per_octave", "fmin",
// "filter_scale", "hop_length" (above kMaxCqHopLength); the STFT's errors
// (hop_length 0, empty or non-finite y, a decimated signal that becomes
// empty); InsufficientData when no octave has a frame.
Result<Matrix<std::complex<float>>> vqt(std::span<const float> y, uint32_t sr,
                                        uint64_t hop_length,
                                        std::optional<float> fmin,
                                        uint64_t n_bins,
                                        uint64_t bins_per_octave,
                                        float filter_scale, float gamma);

// vqt with gamma 0: the constant-Q transform.
Result<Matrix<std::complex<float>>> cqt(std::span<const float> y, uint32_t sr,
                                        uint64_t hop_length,
                                        std::optional<float> fmin,
                                        uint64_t n_bins,
                                        uint64_t bins_per_octave,
                                        float filter_scale);

// hypot(re, im) of every element of cqt, float32.
Result<Matrix<float>> pseudo_cqt(std::span<const float> y, uint32_t sr,
                                 uint64_t hop_length,
                                 std::optional<float> fmin, uint64_t n_bins,
                                 uint64_t bins_per_octave, float filter_scale);

}  // namespace kivolt
