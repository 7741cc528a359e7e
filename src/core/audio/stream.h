// Block streaming: a mono signal cut into overlapping blocks for block-wise
// processing, optionally after a chunk-by-chunk FFT resampling of a file.
//
// Thread safety: reentrant.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "error/kivolt_error.h"

namespace kivolt {

// Blocks start every block_length * hop_length samples; each holds up to
// frame_length + block_length * hop_length samples, so neighbours overlap by
// frame_length. An empty signal gives no blocks. Requires a non-zero advance.
std::vector<std::vector<float>> stream_from_signal(
    std::span<const float> samples, size_t block_length, size_t frame_length,
    size_t hop_length);

// Loads `path` at its native rate (mono mix or first channel), converts it
// to target_sr by streaming it through the FFT resampler (inherent delay kept,
// N_out samples per started input chunk) and cuts it into blocks.
// InvalidParameter for block_length or hop_length 0; load and resampler
// errors otherwise.
Result<std::vector<std::vector<float>>> stream_with_resample(
    const std::string& path, size_t block_length, size_t frame_length,
    size_t hop_length, uint32_t target_sr, bool mono);

}  // namespace kivolt
