// Phase reconstruction from a constant-Q magnitude (Griffin-Lim): starting
// from fixed pseudo-random phases, the signal is alternately resynthesised
// with icqt and re-analysed with cqt, keeping the given magnitudes and the
// analysed phases.
//
// Thread safety: pure function (the generator's state is local to a call, so
// every call with the same inputs returns the same signal).
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// float32 signal whose constant-Q magnitude (sr Hz, hop_length, fmin,
// bins_per_octave, filter_scale 1) approximates cq_mag (n_bins, n_frames),
// after n_iter rounds; n_iter 0 gives the inverse of the random-phase start.
// Errors: those of icqt and vqt inside the loop.
Result<std::vector<float>> griffinlim_cqt(MatrixView<float> cq_mag,
                                          uint32_t sr, uint64_t hop_length,
                                          std::optional<float> fmin,
                                          uint64_t bins_per_octave,
                                          uint64_t n_iter);

}  // namespace kivolt
