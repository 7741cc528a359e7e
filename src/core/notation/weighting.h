// Frequency weightings of sound-level measurement (A, B, C, D and the flat Z)
// as gains in dB, a selector by letter, and their application to the rows of
// a spectrogram already in dB.
//
// Evaluated in float32. No floor is applied: 0 Hz gives -inf for A to D, and
// a negative frequency gives NaN for B and D (their quotient has the sign of
// f). Pure functions, safe from any thread.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

enum class Weighting { kA, kB, kC, kD, kZ };

// Gain in dB at `hz` (IEC 61672-1 for A and C, IEC 537 for D).
float a_weighting(float hz);
float b_weighting(float hz);
float c_weighting(float hz);
float d_weighting(float hz);
float z_weighting(float hz);

// One gain per frequency, in order.
std::vector<float> weigh(std::span<const float> frequencies, Weighting kind);

// The weighting named by one letter in either case; InvalidParameter `kind`
// for anything else.
Result<Weighting> parse_weighting(std::string_view kind);

// weigh() with the weighting named by `kind`.
Result<std::vector<float>> frequency_weighting(
    std::span<const float> frequencies, std::string_view kind);

// len(kinds) x len(frequencies): row k holds the weighting kinds[k]. The
// first unknown kind fails the whole call.
Result<Matrix<float>> multi_frequency_weighting(
    std::span<const float> frequencies, const std::vector<std::string>& kinds);

// A copy of `s_db` with the gain of frequencies[j] added to every element of
// row j, for the rows that have a frequency; other rows are copied unchanged
// and surplus frequencies ignored.
Result<Matrix<float>> perceptual_weighting(MatrixView<float> s_db,
                                           std::span<const float> frequencies,
                                           std::string_view kind);

}  // namespace kivolt
