// Melody separation by a pitch-guided soft mask: pyin finds the predominant
// fundamental per frame, a mask over the short-time spectrum keeps a
// Gaussian neighbourhood of each of its harmonics, and the masked spectrum
// and its complement are transformed back.
//
// Thread safety: pure function; its pitch tracker and transforms may use the
// worker pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt::effects {

struct MelodySplit {
  std::vector<float> melody;         // len(y) samples
  std::vector<float> accompaniment;  // len(y) samples
};

// The melody (harmonics 1..n_harmonics of each voiced frame's pyin pitch,
// below sr / 2, each a Gaussian of two bins' width) and the rest of y, from a
// centred Hann STFT of n_fft every hop_length samples. Errors: those of
// pyin, stft and istft.
Result<MelodySplit> melody_separate(std::span<const float> y, uint32_t sr,
                                    float fmin, float fmax, size_t n_harmonics,
                                    size_t n_fft, size_t hop_length);

}  // namespace kivolt::effects
