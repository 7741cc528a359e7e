// SampleSink: where a reader delivers the samples of one stream while it
// decodes them, so that a caller can reduce and convert them block by block
// instead of holding the whole stream at its native rate and width.
//
// Thread safety: a sink serves one reader on one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kivolt {

class SampleSink {
 public:
  virtual ~SampleSink() = default;

  // Called once, before any block, with the native rate, the channel count
  // the header declares (the blocks' count differs only when it declares
  // none) and how many frames the stream is expected to hold: the header's
  // length, bounded by what the file's size can hold, or a default guess
  // when the header has none. The last two are only hints for reserving.
  virtual void start(uint32_t sample_rate, size_t channels,
                     size_t expected_frames) = 0;

  // The next whole frames, interleaved over `channels` channels; every block
  // of a stream has the same channel count.
  virtual void take(std::span<const float> samples, size_t channels) = 0;
};

}  // namespace kivolt
