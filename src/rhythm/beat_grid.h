// The bar grid over the beats: which beats are downbeats for a known number
// of beats per bar, and how stable the beat spacing is.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace kivolt {

// Every beats_per_bar-th beat, starting at the phase whose beats sit on the
// strongest onset-envelope peaks (frames g-2 ... g+2 around each beat);
// the first phase wins ties. All beats when beats_per_bar <= 1.
std::vector<size_t> detect_downbeats(std::span<const size_t> beats,
                                     std::span<const float> onset_envelope,
                                     size_t beats_per_bar);

// 1 - (median absolute deviation / median) of the beat intervals, in
// [0, 1]; 0 with fewer than three beats or a median interval of 0.
float grid_stability(std::span<const size_t> beats);

}  // namespace kivolt
