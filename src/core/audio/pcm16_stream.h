// Pcm16Stream: resample() of a signal that arrives block by block, kept only
// as its 16-bit PCM (to_pcm16). Each block's output is converted as it is
// made, while it is still in the caches: the float signal at the new rate
// is never held whole.
//
// Thread safety: one instance per thread (it holds a ResampleStream).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/audio/resample_stream.h"
#include "error/kivolt_error.h"

namespace kivolt {

class Pcm16Stream {
 public:
  Pcm16Stream(uint32_t in_rate, uint32_t out_rate);

  // Converts the next block.
  void push(std::span<const float> block);

  // The PCM of resample() of everything pushed, or its error.
  Result<std::vector<int16_t>> finish() &&;

 private:
  // Appends the PCM of what the stream has made since, and lets that go.
  void convert();

  ResampleStream stream_;
  std::vector<float> made_;
  std::vector<int16_t> pcm_;
};

}  // namespace kivolt
