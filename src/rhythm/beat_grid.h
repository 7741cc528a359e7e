// The bar grid over the beats: which beats are downbeats for a known number
// of beats per bar, and how stable the beat spacing is.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "rhythm/beat_evidence.h"

namespace kivolt {

// Every beats_per_bar-th beat, starting at the phase whose beats look most
// like bar starts: low-register onsets (kick, bass), onsets low in pitch,
// and the largest change of harmony from the bar before, each as standard
// scores over the beats and summed. The first phase wins ties; all beats
// when beats_per_bar <= 1. `evidence` is that of `beats`.
std::vector<size_t> detect_downbeats(std::span<const size_t> beats,
                                     const BeatEvidence& evidence,
                                     size_t beats_per_bar);

// 1 - (median absolute deviation / median) of the beat intervals, in
// [0, 1]; 0 with fewer than three beats or a median interval of 0.
float grid_stability(std::span<const size_t> beats);

}  // namespace kivolt
