// The valley and peak of one spectral-contrast band: order statistics near
// both ends of the band's magnitudes.
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <utility>

namespace kivolt {

// For the n values v = max(magnitudes[k], floor), 1 <= n <= 1025 (a band of
// the analysis spectrum), and j = min(⌊0.02·n⌋, n − 1): the (j+1)-th
// smallest and the (j+1)-th largest v. The magnitudes are finite (a NaN
// would be passed over).
std::pair<float, float> contrast_quantiles(const float* magnitudes, size_t n,
                                           float floor);

}  // namespace kivolt
