// Probabilistic YIN (Mauch and Dixon, 2014): every trough of each frame's
// cumulative mean normalised difference becomes a pitch candidate weighted by
// a Beta(2, 18) prior over YIN thresholds; the candidates fill a grid of
// tenth-semitone pitch bins, and a hidden Markov model with a voiced and an
// unvoiced state per bin is decoded by Viterbi into one pitch and one voicing
// decision per frame.
//
// Thread safety: pure function; runs on the calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

struct PyinTrack {
  std::vector<float> f0;           // Hz per frame; NaN where unvoiced
  std::vector<uint8_t> voiced;     // 1 where voiced, else 0
  std::vector<float> voiced_prob;  // in [0, 1]
};

// The track of y framed with frame_length / 2 zeros on each side (frames of
// frame_length every hop_length, default frame_length / 4). Errors:
// InvalidParameter "fmin" / "fmax" (bounds not 0 < fmin < fmax, finite),
// "fmin" ("fmin={}Hz requires frame_length >= {}") for frame_length 0,
// "hop_length" (0), "frame_length" (padded signal beyond memory), "fmax"
// (pitch grid beyond memory); InsufficientData (padded y shorter than one
// frame).
Result<PyinTrack> pyin(std::span<const float> y, float fmin, float fmax,
                       uint32_t sr, size_t frame_length,
                       std::optional<size_t> hop_length);

}  // namespace kivolt
