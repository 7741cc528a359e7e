// The local tempo between neighbouring beats and how much it varies.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace kivolt {

// 60 / interval in BPM for each pair of neighbouring beat frames (0 for a
// repeated frame); empty with fewer than two beats. With `smooth` > 2 and at
// least `smooth` intervals, every value that has a full odd window of
// (smooth | 1) values around it becomes the median of that window.
std::vector<float> tempo_curve(std::span<const size_t> beats, uint32_t sr,
                               size_t hop_length, std::optional<size_t> smooth);

// Coefficient of variation (population) of the curve; 0 when it is empty or
// its mean is not positive.
float tempo_variability(std::span<const float> curve);

}  // namespace kivolt
