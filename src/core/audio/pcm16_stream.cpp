/*
 * Each pushed block goes through the ResampleStream into made_; convert() then appends its 16-bit
 * PCM to pcm_ and empties made_, and finish() does the same for the flushed tail.
 */
#include "core/audio/pcm16_stream.h"

#include <utility>

#include "core/audio/pcm16.h"

namespace kivolt {

Pcm16Stream::Pcm16Stream(uint32_t in_rate, uint32_t out_rate)
    : stream_(in_rate, out_rate) {}

void Pcm16Stream::push(std::span<const float> block) {
  stream_.push(block, made_);
  convert();
}

Result<std::vector<int16_t>> Pcm16Stream::finish() && {
  KV_TRY(stream_.finish(made_));
  convert();
  return std::move(pcm_);
}

void Pcm16Stream::convert() {
  const size_t at = pcm_.size();
  pcm_.resize(at + made_.size());
  to_pcm16(made_, std::span(pcm_).subspan(at));
  // Emptying made_ means each output is converted once and the float buffer holds at most one
  // block's output.
  made_.clear();
}

}  // namespace kivolt
