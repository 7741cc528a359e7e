// The frequency grid shared by the forward and inverse constant-Q transforms,
// and the bounds that keep every buffer they allocate within memory.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "error/kivolt_error.h"

namespace kivolt {

// C1, the lowest band when the caller names no fmin (Hz).
inline constexpr float kDefaultCqtFmin = 32.7032f;

// Longest kernel, and so largest FFT, any transform builds (samples): over
// twelve minutes at 22050 Hz, far beyond any useful band.
inline constexpr uint64_t kMaxCqKernelSamples = uint64_t{1} << 24;

// Largest hop: two hops must fit in one FFT.
inline constexpr uint64_t kMaxCqHopLength = kMaxCqKernelSamples / 2;

// Largest number of values of any one matrix or signal a transform allocates
// (2 GiB of complex64).
inline constexpr uint64_t kMaxCqBufferValues = uint64_t{1} << 28;

// The bands' common parameters; band k has centre frequency
// 2^(k / bins_per_octave) fmin (cqt_frequencies).
struct CqGrid {
  float fmin = 0.0f;   // Hz, the lowest band
  float alpha = 0.0f;  // 2^(1 / bins_per_octave) - 1
};

// fmin (defaulting to kDefaultCqtFmin) and alpha, after checking that the
// lowest band's kernel at rate sr, the longest, stays within
// kMaxCqKernelSamples. Errors: InvalidParameter "bins_per_octave" (0), "fmin"
// (not a finite value > 0, or giving too long a kernel), "filter_scale"
// (infinite).
Result<CqGrid> make_cq_grid(std::optional<float> fmin,
                            uint64_t bins_per_octave, float filter_scale,
                            float sr);

// InvalidParameter `param` when the hop is above kMaxCqHopLength.
Status check_cq_hop(const char* param, uint64_t hop_length);

// InvalidParameter `param` when a rows x cols buffer would hold more than
// kMaxCqBufferValues values (or the product overflows).
Status check_cq_buffer(const char* param, uint64_t rows, uint64_t cols);

}  // namespace kivolt
