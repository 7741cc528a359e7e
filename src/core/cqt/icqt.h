// The approximate inverse of the constant-Q transform: every band's kernel
// spectrum, conjugated, spreads the band's values back over the FFT bins of
// one full-rate STFT, which a Hann-window overlap-add turns into a signal.
//
// Thread safety: pure function; the inverse STFT may run its frames on the
// process-wide worker pool.
#pragma once

#include <complex>
#include <cstdint>
#include <optional>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// float32 signal whose constant-Q transform (sr Hz, hop_length, fmin,
// bins_per_octave, filter_scale as for cqt) approximates `c` (n_bins,
// n_frames). Errors: InvalidParameter "cq" (no bands, no frames, or too many
// bins for the kernels), "bins_per_octave",
// "fmin", "filter_scale", "hop_length" (too large); the inverse STFT's errors.
Result<std::vector<float>> icqt(MatrixView<std::complex<float>> c, uint32_t sr,
                                uint64_t hop_length, std::optional<float> fmin,
                                uint64_t bins_per_octave, float filter_scale);

}  // namespace kivolt
