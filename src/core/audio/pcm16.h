// 16-bit PCM of float samples, as audio libraries that take integer
// samples (Chromaprint) read them: each sample clipped to [-1, 1], scaled
// by 32767 and rounded to the nearest integer, ties to even.
#pragma once

#include <cstdint>
#include <span>

namespace kivolt {

// Writes the PCM of `samples` (finite) into `out`, of the same length.
void to_pcm16(std::span<const float> samples, std::span<int16_t> out);

}  // namespace kivolt
