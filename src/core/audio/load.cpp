#include "core/audio/load.h"

#include <algorithm>
#include <new>

#include "core/audio/file_name.h"
#include "core/audio/general_decoder.h"
#include "core/audio/resample_stream.h"
#include "core/audio/wav_reader.h"
#include "core/convert.h"
#include "util/ascii.h"
#include "util/decimal_text.h"

namespace kivolt {
namespace {

bool uses_wav_reader(const std::string& path) {
  return ascii_lower(file_extension(path)) == "wav";
}

Result<StreamInfo> decode(const std::string& path, bool read_tags,
                          SampleSink& sink) {
  if (uses_wav_reader(path)) return read_wav_stream(path, sink);
  return decode_stream(path, read_tags, sink);
}

// Headers of compressed streams estimate their length, often from the bit
// rate; reserving this much more keeps a slightly short estimate from
// doubling the result at its end. Capacity never written is never resident.
constexpr size_t kReserveSlackDivisor = 16;

// Turns the decoded blocks of one stream into the loaded window as they
// arrive: the frames of the window reduced to one channel and converted to
// the target rate, so that the stream is never held at its native rate and
// width. The tap, when there is one, sees every block first.
class WindowLoader : public SampleSink {
 public:
  WindowLoader(uint32_t sr, bool mono, float offset, float duration,
               const LoadObserver& observe, SampleSink* tap)
      : sr_(sr), mono_(mono), offset_(offset), duration_(duration),
        observe_(observe), tap_(tap) {}

  void start(uint32_t sample_rate, size_t channels,
             size_t expected_frames) override {
    if (tap_ != nullptr) tap_->start(sample_rate, channels, expected_frames);
    native_ = sample_rate;
    const float rate = static_cast<float>(sample_rate);
    start_ = to_count(offset_ * rate);
    if (duration_ > 0.0f) {
      const uint64_t length = to_count(duration_ * rate);
      end_ = start_ + length < start_ ? UINT64_MAX : start_ + length;
    }
    resampler_.emplace(sample_rate, target());
    const uint64_t expected = std::min<uint64_t>(
        expected_frames + expected_frames / kReserveSlackDivisor, end_);
    if (expected > start_) {
      out_.reserve(resampler_->output_length(expected - start_));
    }
  }

  void take(std::span<const float> samples, size_t channels) override {
    if (tap_ != nullptr) tap_->take(samples, channels);
    const uint64_t first = frames_;
    frames_ += samples.size() / channels;
    const uint64_t lo = std::max(start_, first);
    const uint64_t hi = std::min(end_, frames_);
    if (lo >= hi) return;
    const float* frame = samples.data() + (lo - first) * channels;
    const size_t count = hi - lo;
    resampler_->push(channels == 1 ? std::span<const float>(frame, count)
                                   : one_channel(frame, count, channels),
                     out_);
    if (observe_) observe_(out_);
  }

  // The loaded window once the reader has succeeded with `info`.
  Result<LoadedSignal> finish(StreamInfo info) && {
    if (start_ >= frames_) {
      const float seconds =
          static_cast<float>(frames_) / static_cast<float>(native_);
      return KivoltError::invalid_parameter(
          "offset", "offset " + shortest_decimal(offset_) +
                        "s exceeds file duration " + shortest_decimal(seconds) +
                        "s");
    }
    KV_TRY(resampler_->finish(out_));
    LoadedSignal loaded;
    loaded.samples = std::move(out_);
    loaded.sample_rate = target();
    loaded.tags = std::move(info.tags);
    return loaded;
  }

 private:
  uint32_t target() const { return sr_ != 0 ? sr_ : native_; }

  // The mono mix or the first channel of `count` frames of several
  // channels, in channel_.
  std::span<const float> one_channel(const float* frame, size_t count,
                                     size_t channels) {
    channel_.resize(count);
    if (!mono_) {
      for (size_t f = 0; f < count; ++f) channel_[f] = frame[f * channels];
      return channel_;
    }
    // Channel by channel, so that no loop runs over the channels of one
    // frame; each frame still sums from 0 in channel order.
    std::fill(channel_.begin(), channel_.end(), 0.0f);
    for (size_t k = 0; k < channels; ++k) {
      for (size_t f = 0; f < count; ++f) channel_[f] += frame[f * channels + k];
    }
    const float divisor = static_cast<float>(channels);
    for (float& v : channel_) v /= divisor;
    return channel_;
  }

  uint32_t sr_;
  bool mono_;
  float offset_;
  float duration_;
  const LoadObserver& observe_;
  SampleSink* tap_;
  uint32_t native_ = 0;
  uint64_t start_ = 0;          // first frame of the window
  uint64_t end_ = UINT64_MAX;   // frame after the window, at most
  uint64_t frames_ = 0;         // frames decoded so far
  std::vector<float> channel_;  // one block's window frames, one channel
  std::optional<ResampleStream> resampler_;
  std::vector<float> out_;
};

// Counts the frames of a stream without keeping any.
class FrameCounter : public SampleSink {
 public:
  void start(uint32_t, size_t, size_t) override {}
  void take(std::span<const float> samples, size_t channels) override {
    frames += samples.size() / channels;
  }
  size_t frames = 0;
};

// Runs one decoding step of `path`, turning an allocation failure (a stream
// that decodes to more than memory holds) into that file's decoding error.
template <class Step>
auto guard_memory(const std::string& path, const Step& step)
    -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    return KivoltError::decode(path + ": out of memory while decoding");
  }
}

Result<LoadedSignal> load_window(const std::string& path, uint32_t sr,
                                 bool mono, float offset, float duration,
                                 bool read_tags, const LoadObserver& observe,
                                 SampleSink* tap) {
  WindowLoader loader(sr, mono, offset, duration, observe, tap);
  KV_ASSIGN_OR_RETURN(StreamInfo info, decode(path, read_tags, loader));
  return std::move(loader).finish(std::move(info));
}

}  // namespace

Result<LoadedSignal> load_with_tags(const std::string& path, uint32_t sr,
                                    bool mono, float offset, float duration,
                                    bool read_tags, const LoadObserver& observe,
                                    SampleSink* tap) {
  return guard_memory(path, [&] {
    return load_window(path, sr, mono, offset, duration, read_tags, observe,
                       tap);
  });
}

Result<LoadedSignal> load_with_tags(const std::string& path, uint32_t sr,
                                    bool mono, float offset, float duration,
                                    bool read_tags) {
  return load_with_tags(path, sr, mono, offset, duration, read_tags, {});
}

Result<LoadedSignal> load(const std::string& path, uint32_t sr, bool mono,
                          float offset, float duration) {
  KV_ASSIGN_OR_RETURN(LoadedSignal loaded,
                      load_with_tags(path, sr, mono, offset, duration, false));
  loaded.tags.reset();
  return loaded;
}

Result<float> get_duration(const std::string& path) {
  return guard_memory(path, [&]() -> Result<float> {
    if (uses_wav_reader(path)) {
      KV_ASSIGN_OR_RETURN(WavHeader h, read_wav_header(path));
      return (static_cast<float>(h.total_samples) /
              static_cast<float>(h.channels)) /
             static_cast<float>(h.sample_rate);
    }
    FrameCounter counter;
    KV_ASSIGN_OR_RETURN(StreamInfo info, decode_stream(path, false, counter));
    return static_cast<float>(counter.frames) /
           static_cast<float>(info.sample_rate);
  });
}

Result<uint32_t> get_samplerate(const std::string& path) {
  return guard_memory(path, [&]() -> Result<uint32_t> {
    if (uses_wav_reader(path)) {
      KV_ASSIGN_OR_RETURN(WavHeader h, read_wav_header(path));
      return h.sample_rate;
    }
    FrameCounter counter;
    KV_ASSIGN_OR_RETURN(StreamInfo info, decode_stream(path, false, counter));
    return info.sample_rate;
  });
}

}  // namespace kivolt
