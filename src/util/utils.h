// Padding a signal and cutting it into frames, the first steps of every
// framed analysis.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "error/kivolt_error.h"
#include "util/matrix.h"

namespace kivolt {

// `data` centred in `size` zeros, starting at offset (size - len) / 2.
// Error: InvalidParameter "size" when size < data.size().
Result<std::vector<float>> pad_center(std::span<const float> data, size_t size);

// The error of pad_center for `length` values and a target of `size`, for
// callers that check it before making the values.
Status check_pad_center(size_t length, size_t size);

// p copies of x[0], x, p copies of x[n - 1]: n + 2p samples. An empty x
// gives 2p zeros.
std::vector<float> pad_edge(std::span<const float> x, size_t p);

// x mirrored about its end samples (which are not repeated) on both sides:
// n + 2p samples. A reflection longer than x stops at the far end sample
// and repeats it. An empty x gives 2p zeros.
std::vector<float> pad_reflect(std::span<const float> x, size_t p);

// The number of frames of frame_length samples every hop_length samples in
// a signal of signal_length samples, with the errors of frame(): for framing
// that reads its frames in place instead of copying them out.
Result<size_t> frame_count(size_t signal_length, size_t frame_length,
                           size_t hop_length);

// Frames of frame_length samples every hop_length samples, as a
// (frame_length, n_frames) matrix: element [k][i] = x[i * hop_length + k].
// Trailing samples that do not fill a frame are dropped.
// Errors: InvalidParameter "hop_length" / "frame_length" when 0;
// InsufficientData when x is shorter than one frame.
Result<Matrix<float>> frame(std::span<const float> x, size_t frame_length,
                            size_t hop_length);

}  // namespace kivolt
