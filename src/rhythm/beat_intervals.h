// How evenly beats are spaced: the spread of the intervals between
// neighbouring beat frames relative to their mean.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

namespace kivolt {

// σ / μ of the intervals beats[i+1] - beats[i] (population deviation), when
// there are at least three beats and the mean interval is positive.
std::optional<float> beat_interval_variation(std::span<const size_t> beats);

}  // namespace kivolt
