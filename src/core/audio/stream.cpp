#include "core/audio/stream.h"

#include <algorithm>

#include "core/audio/fft_resampler.h"
#include "core/audio/load.h"

namespace kivolt {
namespace {

Result<std::vector<float>> stream_resample(std::span<const float> samples,
                                           uint32_t in_rate,
                                           uint32_t out_rate) {
  KV_ASSIGN_OR_RETURN(FftResampler resampler,
                      FftResampler::create(in_rate, out_rate));
  const size_t n_in = resampler.input_chunk();
  std::vector<float> out;
  out.reserve((samples.size() + n_in - 1) / n_in * resampler.output_chunk());
  for (size_t pos = 0; pos < samples.size(); pos += n_in) {
    KV_TRY(resampler.process(
        samples.subspan(pos, std::min(n_in, samples.size() - pos)), out));
  }
  return out;
}

}  // namespace

std::vector<std::vector<float>> stream_from_signal(
    std::span<const float> samples, size_t block_length, size_t frame_length,
    size_t hop_length) {
  const size_t advance = block_length * hop_length;
  const size_t span = frame_length + advance;
  std::vector<std::vector<float>> blocks;
  for (size_t start = 0; start < samples.size(); start += advance) {
    const size_t end = std::min(samples.size(), start + span);
    blocks.emplace_back(samples.begin() + static_cast<ptrdiff_t>(start),
                        samples.begin() + static_cast<ptrdiff_t>(end));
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
  KV_ASSIGN_OR_RETURN(LoadedSignal loaded, load(path, 0, mono, 0.0f, 0.0f));
  if (target_sr == loaded.sample_rate) {
    return stream_from_signal(loaded.samples, block_length, frame_length,
                              hop_length);
  }
  KV_ASSIGN_OR_RETURN(
      std::vector<float> resampled,
      stream_resample(loaded.samples, loaded.sample_rate, target_sr));
  return stream_from_signal(resampled, block_length, frame_length, hop_length);
}

}  // namespace kivolt
