// Sample-rate conversion of mono float32 signals: an identity copy for equal
// rates, a half-band decimator for an exact 2:1 reduction, and the FFT
// resampler, delay-compensated, for every other pair of rates.
//
// Thread safety: reentrant; uses the calling thread's FFT plans.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// `samples` at in_rate Hz converted to out_rate Hz: ceil(n * out / in)
// samples (n / 2 for the 2:1 case). Fft error when exactly one rate is 0;
// InvalidParameter "orig_sr" or "target_sr" for rates too far apart;
// InvalidAudio "signal sample at index {i} is not finite" for a NaN or
// infinite sample when the rates differ.
Result<std::vector<float>> resample(std::span<const float> samples,
                                    uint32_t in_rate, uint32_t out_rate);

// resample() of a signal known to be finite (one analysed already): the same
// values and errors, but the 2:1 path does not read the signal once more to
// check it.
Result<std::vector<float>> resample_finite(std::span<const float> samples,
                                           uint32_t in_rate,
                                           uint32_t out_rate);

}  // namespace kivolt
