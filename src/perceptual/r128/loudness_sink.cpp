/*
 * Feeds each decoded block to an R128 meter and, when a mono rate was given, to a resampler
 * through a channel mix. finish collects the meter's values and the flushed mono signal.
 */
#include "perceptual/r128/loudness_sink.h"

#include <algorithm>

namespace kivolt {

void LoudnessSink::start(uint32_t sample_rate, size_t channels, size_t) {
  sample_rate_ = sample_rate;
  channels_ = channels;
  if (mono_rate_ != 0) resampler_.emplace(sample_rate, mono_rate_);
}

void LoudnessSink::take(std::span<const float> samples, size_t channels) {
  // The meter takes its channel count from the first block, not from start, and keeps that count
  // for every later block.
  if (!meter_) {
    channels_ = channels;
    meter_.emplace(sample_rate_, channels);
  }
  meter_->add(samples);
  if (resampler_) resampler_->push(mix(samples, channels), mono_);
}

Result<FileLoudness> LoudnessSink::finish() && {
  // A stream that delivered no blocks still gets a meter here, so its values are those of empty
  // input.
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

// The channels' mean, summed in channel order from 0 as `load` does, so
// that the mono signal is the one `load` gives.
std::span<const float> LoudnessSink::mix(std::span<const float> samples,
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

}  // namespace kivolt
