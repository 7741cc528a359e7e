/*
 * Pads signals with zeros, edge copies or reflections, and cuts them into frames held as matrix
 * columns. frame() takes its count and errors from frame_count(), and pad_center() its error from
 * check_pad_center(), so the checks and the work always agree.
 */
#include "util/utils.h"

#include <algorithm>
#include <string>

namespace kivolt {

Status check_pad_center(size_t length, size_t size) {
  if (size < length) {
    return KivoltError::invalid_parameter(
        "size", "target size " + std::to_string(size) + " < input length " +
                    std::to_string(length));
  }
  return ok_status();
}

Result<std::vector<float>> pad_center(std::span<const float> data,
                                      size_t size) {
  KV_TRY(check_pad_center(data.size(), size));
  std::vector<float> out(size, 0.0f);
  // An odd surplus puts the extra zero on the right: 3 values in 8 start at offset 2, leaving 2
  // zeros before and 3 after.
  std::copy(data.begin(), data.end(), out.begin() + (size - data.size()) / 2);
  return out;
}

std::vector<float> pad_edge(std::span<const float> x, size_t p) {
  if (x.empty()) return std::vector<float>(2 * p, 0.0f);
  std::vector<float> out;
  out.reserve(x.size() + 2 * p);
  out.insert(out.end(), p, x.front());
  out.insert(out.end(), x.begin(), x.end());
  out.insert(out.end(), p, x.back());
  return out;
}

std::vector<float> pad_reflect(std::span<const float> x, size_t p) {
  size_t n = x.size();
  std::vector<float> out(n + 2 * p, 0.0f);
  if (n == 0) return out;
  for (size_t k = 1; k <= p; ++k) out[p - k] = x[std::min(k, n - 1)];
  std::copy(x.begin(), x.end(), out.begin() + p);
  for (size_t m = 0; m < p; ++m) {
    // Mirrors back from x[n - 2], and once past x[0] repeats x[0]. For n = 3 and p = 3 the right
    // side is x[1], x[0], x[0].
    out[n + p + m] = m + 2 <= n ? x[n - 2 - m] : x[0];
  }
  return out;
}

Result<size_t> frame_count(size_t signal_length, size_t frame_length,
                           size_t hop_length) {
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  if (frame_length == 0) {
    return KivoltError::invalid_parameter("frame_length", "must be > 0");
  }
  if (signal_length < frame_length) {
    return KivoltError::insufficient_data(frame_length, signal_length);
  }
  // For 11 samples, frames of 4 and a hop of 3: (11 - 4) / 3 + 1 = 3 frames, at 0, 3 and 6, and
  // sample 10 is dropped.
  return (signal_length - frame_length) / hop_length + 1;
}

Result<Matrix<float>> frame(std::span<const float> x, size_t frame_length,
                            size_t hop_length) {
  KV_ASSIGN_OR_RETURN(const size_t n_frames,
                      frame_count(x.size(), frame_length, hop_length));
  auto frames = Matrix<float>::zeros(frame_length, n_frames);
  for (size_t k = 0; k < frame_length; ++k) {
    std::span<float> row = frames.row(k);
    for (size_t i = 0; i < n_frames; ++i) row[i] = x[i * hop_length + k];
  }
  return frames;
}

}  // namespace kivolt
