/*
 * Turns a file into overlapping blocks. stream_with_resample checks the block geometry, loads the
 * file and resamples it chunk by chunk when its rate differs from the target. It then checks the
 * geometry again against the real length and hands the signal to stream_from_signal. block_span is
 * the one rule for a block's size: check_blocks sums the sizes in advance to refuse what would not
 * fit in memory, and stream_from_signal cuts the blocks, so both walk the same starts.
 */
#include "core/audio/stream.h"

#include <algorithm>
#include <utility>

#include "core/audio/fft_resampler.h"
#include "core/audio/load.h"
#include "util/finite.h"
#include "util/size_limit.h"

namespace kivolt {
namespace {

// Feeds the signal through the resampler in input_chunk pieces, the last possibly shorter, and
// reserves one output_chunk per started piece; e.g. 10 samples with chunks of 4 are 3 pieces. An
// empty signal gives no pieces and an empty result.
Result<std::vector<float>> stream_resample(std::span<const float> samples,
                                           uint32_t in_rate,
                                           uint32_t out_rate) {
  KV_TRY(check_finite_samples(samples));
  KV_ASSIGN_OR_RETURN(FftResampler resampler,
                      FftResampler::create(in_rate, out_rate));
  const size_t n_in = resampler.input_chunk();
  const size_t chunks = (samples.size() + n_in - 1) / n_in;
  // The product is checked for overflow and memory before reserving; an oversized one is reported
  // under target_sr.
  KV_ASSIGN_OR_RETURN(
      const size_t length,
      checked_count("target_sr", {chunks, resampler.output_chunk()},
                    sizeof(float)));
  std::vector<float> out;
  out.reserve(length);
  for (size_t pos = 0; pos < samples.size(); pos += n_in) {
    KV_TRY(resampler.process(
        samples.subspan(pos, std::min(n_in, samples.size() - pos)), out));
  }
  return out;
}

// Samples in the block that starts `remaining` samples before the end:
// frame_length + advance, cut at the end (without overflowing).
size_t block_span(size_t remaining, size_t frame_length, size_t advance) {
  // With frame_length >= remaining the whole rest is one block; e.g. remaining 10, frame 3,
  // advance 4 gives 7, and remaining 5 gives 5.
  if (frame_length >= remaining) return remaining;
  return std::min(remaining, frame_length + std::min(advance, remaining));
}

// Refuses a geometry whose advance overflows or whose blocks, which overlap
// by frame_length and so may copy the signal many times over, would not fit
// in memory together.
Status check_blocks(size_t n, size_t block_length, size_t frame_length,
                    size_t hop_length) {
  size_t advance = 0;
  if (__builtin_mul_overflow(block_length, hop_length, &advance)) {
    return KivoltError::invalid_parameter(
        "block_length", "block_length × hop_length overflows");
  }
  size_t total = 0;
  // Walks the same starts as stream_from_signal; with n = 0 nothing is summed and only the advance
  // is checked.
  for (size_t start = 0; start < n; start += advance) {
    if (__builtin_add_overflow(
            total, block_span(n - start, frame_length, advance), &total)) {
      return KivoltError::invalid_parameter("frame_length",
                                            "the blocks' size overflows");
    }
    // Stopping once the advance reaches the end keeps start + advance from overflowing and matches
    // where stream_from_signal stops.
    if (advance >= n - start) break;
  }
  KV_TRY(checked_count("frame_length", {total}, sizeof(float)));
  return ok_status();
}

}  // namespace

std::vector<std::vector<float>> stream_from_signal(
    std::span<const float> samples, size_t block_length, size_t frame_length,
    size_t hop_length) {
  const size_t n = samples.size();
  // The advance must be non-zero: with 0 the loop below never moves on.
  const size_t advance = block_length * hop_length;
  std::vector<std::vector<float>> blocks;
  for (size_t start = 0; start < n;) {
    const size_t end = start + block_span(n - start, frame_length, advance);
    blocks.emplace_back(samples.begin() + static_cast<ptrdiff_t>(start),
                        samples.begin() + static_cast<ptrdiff_t>(end));
    // The block whose start plus the advance reaches n is the last; e.g. n 10, advance 4, frame 3
    // gives [0, 7), [4, 10) and [8, 10).
    if (advance >= n - start) break;
    start += advance;
  }
  return blocks;
}

Result<std::vector<std::vector<float>>> stream_with_resample(
    const std::string& path, size_t block_length, size_t frame_length,
    size_t hop_length, uint32_t target_sr, bool mono) {
  // A zero advance would never reach the end of the signal.
  if (block_length == 0) {
    return KivoltError::invalid_parameter("block_length", "must be > 0");
  }
  if (hop_length == 0) {
    return KivoltError::invalid_parameter("hop_length", "must be > 0");
  }
  // Checking with n = 0 refuses an overflowing advance before the file is loaded.
  KV_TRY(check_blocks(0, block_length, frame_length, hop_length));
  KV_ASSIGN_OR_RETURN(LoadedSignal loaded, load(path, 0, mono, 0.0f, 0.0f));
  std::vector<float> signal = std::move(loaded.samples);
  if (target_sr != loaded.sample_rate) {
    KV_ASSIGN_OR_RETURN(signal,
                        stream_resample(signal, loaded.sample_rate, target_sr));
  }
  // Rechecks against the resampled length, since the blocks' total grows with it.
  KV_TRY(check_blocks(signal.size(), block_length, frame_length, hop_length));
  return stream_from_signal(signal, block_length, frame_length, hop_length);
}

}  // namespace kivolt
