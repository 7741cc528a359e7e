// Phase reconstruction from an STFT magnitude (Griffin-Lim): starting from
// fixed pseudo-random phases, the signal is alternately resynthesised with
// istft and re-analysed with stft, keeping the given magnitudes and the
// analysed phases. No momentum term.
//
// Thread safety: pure function. The STFT and inverse STFT of each round
// spread their frames over the process-wide worker pool.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dsp/windows.h"
#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// float32 signal whose centred, zero-padded STFT magnitude approximates s_mag
// (bins, frames), after n_iter rounds; n_iter 0 gives the inverse STFT of the
// random-phase start. n_fft = 2 (bins - 1); win_length defaults to n_fft,
// hop_length to n_fft / 4. Errors: InvalidParameter "s_mag" (fewer than 2
// bins), InvalidParameter "n_iter" (more rounds than a call may take for this
// size), and those of istft and stft inside the loop.
Result<std::vector<float>> griffinlim(MatrixView<float> s_mag, uint64_t n_iter,
                                      std::optional<size_t> hop_length,
                                      std::optional<size_t> win_length,
                                      const WindowSpec& window);

}  // namespace kivolt
