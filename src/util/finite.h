// Finding NaN and infinite samples, which no spectral computation can take:
// every entry point that transforms a signal refuses them with one message.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>

#include "error/kivolt_error.h"

namespace kivolt {

// Index of the first NaN or infinite sample of y, or y.size() if none.
size_t first_non_finite(std::span<const float> y);

// InvalidAudio "signal sample at index {i} is not finite".
KivoltError non_finite_sample_error(size_t index);

// non_finite_sample_error for the first non-finite sample of y.
Status check_finite_samples(std::span<const float> y);

}  // namespace kivolt
