#include "core/audio/load.h"

#include <new>

#include "core/audio/file_name.h"
#include "core/audio/general_decoder.h"
#include "core/audio/resample.h"
#include "core/audio/wav_reader.h"
#include "core/convert.h"
#include "util/ascii.h"
#include "util/decimal_text.h"

namespace kivolt {
namespace {

bool uses_wav_reader(const std::string& path) {
  return ascii_lower(file_extension(path)) == "wav";
}

Result<DecodedStream> decode(const std::string& path, bool read_tags) {
  if (uses_wav_reader(path)) return read_wav(path);
  return decode_file(path, read_tags);
}

// One channel of the window [start, end): the mono mix or the first channel.
std::vector<float> window_channel(const DecodedStream& s, size_t start,
                                  size_t end, bool mono) {
  std::vector<float> out(end - start);
  const size_t c = s.channels;
  if (c == 1) {
    std::copy(s.samples.begin() + static_cast<ptrdiff_t>(start),
              s.samples.begin() + static_cast<ptrdiff_t>(end), out.begin());
    return out;
  }
  const float channels = static_cast<float>(c);
  for (size_t f = start; f < end; ++f) {
    const float* frame = s.samples.data() + f * c;
    if (!mono) {
      out[f - start] = frame[0];
      continue;
    }
    float sum = 0.0f;
    for (size_t k = 0; k < c; ++k) sum += frame[k];
    out[f - start] = sum / channels;
  }
  return out;
}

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

float stream_seconds(const DecodedStream& s) {
  const size_t frames = s.samples.size() / s.channels;
  return static_cast<float>(frames) / static_cast<float>(s.sample_rate);
}

Result<LoadedSignal> load_window(const std::string& path, uint32_t sr,
                                 bool mono, float offset, float duration,
                                 bool read_tags) {
  KV_ASSIGN_OR_RETURN(DecodedStream stream, decode(path, read_tags));
  const size_t frames_total = stream.samples.size() / stream.channels;
  const float rate = static_cast<float>(stream.sample_rate);
  const uint64_t start = to_count(offset * rate);
  uint64_t end = frames_total;
  if (duration > 0.0f) {
    const uint64_t length = to_count(duration * rate);
    const uint64_t wanted = start + length < start ? UINT64_MAX : start + length;
    end = std::min<uint64_t>(frames_total, wanted);
  }
  if (start >= frames_total) {
    return KivoltError::invalid_parameter(
        "offset", "offset " + shortest_decimal(offset) +
                      "s exceeds file duration " +
                      shortest_decimal(static_cast<float>(frames_total) / rate) +
                      "s");
  }
  LoadedSignal loaded;
  loaded.tags = std::move(stream.tags);
  std::vector<float> samples = window_channel(stream, start, end, mono);
  const uint32_t target = sr != 0 ? sr : stream.sample_rate;
  loaded.sample_rate = target;
  if (target == stream.sample_rate) {
    loaded.samples = std::move(samples);
    return loaded;
  }
  KV_ASSIGN_OR_RETURN(loaded.samples,
                      resample(samples, stream.sample_rate, target));
  return loaded;
}

}  // namespace

Result<LoadedSignal> load_with_tags(const std::string& path, uint32_t sr,
                                    bool mono, float offset, float duration,
                                    bool read_tags) {
  return guard_memory(path, [&] {
    return load_window(path, sr, mono, offset, duration, read_tags);
  });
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
    KV_ASSIGN_OR_RETURN(DecodedStream stream, decode_file(path, false));
    return stream_seconds(stream);
  });
}

Result<uint32_t> get_samplerate(const std::string& path) {
  return guard_memory(path, [&]() -> Result<uint32_t> {
    if (uses_wav_reader(path)) {
      KV_ASSIGN_OR_RETURN(WavHeader h, read_wav_header(path));
      return h.sample_rate;
    }
    KV_ASSIGN_OR_RETURN(DecodedStream stream, decode_file(path, false));
    return stream.sample_rate;
  });
}

}  // namespace kivolt
