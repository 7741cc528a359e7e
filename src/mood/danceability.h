// How suitable a track is for dancing, from the regularity of its beats, its
// tempo (best near 120 BPM) and its onset rate (best near 4 per second).
//
// Thread safety: pure function.
#pragma once

#include <cstddef>
#include <span>

namespace kivolt {

// A logistic score in [0, 1]; beats are frame indices, ascending.
float danceability_heuristic(std::span<const size_t> beats, float bpm,
                             float onset_density);

}  // namespace kivolt
