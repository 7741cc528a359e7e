#include "perceptual/r128/file_loudness.h"

#include <algorithm>
#include <new>
#include <optional>

#include "core/audio/file_name.h"
#include "core/audio/general_decoder.h"
#include "core/audio/resample_stream.h"
#include "core/audio/sample_sink.h"
#include "core/audio/wav_reader.h"
#include "util/ascii.h"

namespace kivolt {
namespace {

// Feeds each decoded block to the meter and, when asked, its mono mix to a
// resampler. The meter is made at the first block's shape.
class LoudnessSink : public SampleSink {
 public:
  explicit LoudnessSink(uint32_t mono_rate) : mono_rate_(mono_rate) {}

  void start(uint32_t sample_rate, size_t channels, size_t) override {
    sample_rate_ = sample_rate;
    channels_ = channels;
    if (mono_rate_ != 0) resampler_.emplace(sample_rate, mono_rate_);
  }

  void take(std::span<const float> samples, size_t channels) override {
    if (!meter_) {
      channels_ = channels;
      meter_.emplace(sample_rate_, channels);
    }
    meter_->add(samples);
    if (resampler_) resampler_->push(mix(samples, channels), mono_);
  }

  Result<FileLoudness> finish() && {
    // No sample at all: measured as the empty stream it is.
    if (!meter_) meter_.emplace(sample_rate_, channels_);
    FileLoudness result;
    result.r128 = meter_->finish();
    result.sample_rate = sample_rate_;
    result.channels = channels_;
    if (resampler_) {
      KV_TRY(resampler_->finish(mono_));
      result.mono = std::move(mono_);
    }
    return result;
  }

 private:
  // The channels' mean, summed in channel order from 0 as `load` does, so
  // that the mono signal is the one `load` gives.
  std::span<const float> mix(std::span<const float> samples,
                             size_t channels) {
    if (channels == 1) return samples;
    const size_t count = samples.size() / channels;
    channel_.assign(count, 0.0f);
    for (size_t k = 0; k < channels; ++k) {
      for (size_t f = 0; f < count; ++f) channel_[f] += samples[f * channels + k];
    }
    const float divisor = static_cast<float>(channels);
    for (float& v : channel_) v /= divisor;
    return channel_;
  }

  uint32_t mono_rate_;
  uint32_t sample_rate_ = 0;
  size_t channels_ = 1;
  std::optional<R128Meter> meter_;
  std::optional<ResampleStream> resampler_;
  std::vector<float> channel_;
  std::vector<float> mono_;
};

Result<FileLoudness> measure(const std::string& path, uint32_t mono_rate) {
  LoudnessSink sink(mono_rate);
  const bool wav = ascii_lower(file_extension(path)) == "wav";
  if (wav) {
    KV_TRY(read_wav_stream(path, sink));
  } else {
    KV_TRY(decode_stream(path, false, sink));
  }
  return std::move(sink).finish();
}

}  // namespace

Result<FileLoudness> measure_file_loudness(const std::string& path,
                                           uint32_t mono_rate) {
  try {
    return measure(path, mono_rate);
  } catch (const std::bad_alloc&) {
    return KivoltError::decode(path + ": out of memory while decoding");
  }
}

}  // namespace kivolt
