// Beat-synchronous segments of a frame sequence: chords change on beats, so
// averaging the frames between two beats keeps each chord's notes together
// and evens out the drums and passing notes within the beat.
//
// Thread safety: pure functions; segment_means runs its rows on the worker
// pool.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "util/matrix.h"

namespace kivolt {

// Ascending frame boundaries of segments covering frames [0, frames): 0, the
// frames nearest to the beat times (seconds) that lie inside, then `frames`;
// a beat less than 0.2 s after the boundary before it, or before the end,
// is left out. With fewer than two beats inside, segments of about half a
// second instead. frame_seconds > 0.
std::vector<size_t> segment_boundaries(std::span<const double> beat_seconds,
                                       double frame_seconds, size_t frames);

// rows x (boundaries - 1): the mean of each row over each segment's frames.
Matrix<float> segment_means(MatrixView<float> frames,
                            std::span<const size_t> boundaries);

}  // namespace kivolt
