// Sample-rate conversion of mono float32 signals: an identity copy for equal
// rates, a half-band decimator for an exact 2:1 reduction, and the FFT
// resampler, delay-compensated, for every other pair of rates.
//
// Thread safety: reentrant; uses the calling thread's FFT plans.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "core/audio/fft_resampler.h"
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

// A conversion checked and sized before its output is written, for a caller
// that provides the output's memory.
struct ResamplePlan {
  std::span<const float> samples;
  uint32_t in_rate = 0;
  uint32_t out_rate = 0;
  // Samples of the output.
  size_t length = 0;
  // The FFT path's, for any other pair of rates than 1:1 and 2:1.
  std::optional<FftResampler> resampler;
};

// The checks of resample(), with its errors in its order, and its output
// length.
Result<ResamplePlan> plan_resample(std::span<const float> samples,
                                   uint32_t in_rate, uint32_t out_rate);

// Writes resample() of the plan's samples into out, which holds
// plan.length samples. Error: Fft when a transform fails.
Status fill_resample(const ResamplePlan& plan, std::span<float> out);

}  // namespace kivolt
