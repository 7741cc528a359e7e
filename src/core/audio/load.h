// Loading audio files: a path becomes one mono (or first-channel) float32
// signal at a chosen rate, optionally a time window of it, with the file's
// tags on request. Files named ".wav" go to the dedicated WAV reader, every
// other name to the general decoder. Files are reduced to one channel and
// resampled block by block while they decode, so a load holds its result
// and a bounded working set. Running out of memory while decoding
// or resampling a file is that file's Decode error "{path}: out of memory
// while decoding", never an exception.
//
// Thread safety: reentrant; several files may load at once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/audio/sample_sink.h"
#include "core/audio/tags.h"
#include "error/kivolt_error.h"

namespace kivolt {

struct LoadedSignal {
  std::vector<float> samples;
  uint32_t sample_rate = 0;  // rate of `samples`
  std::optional<TrackTags> tags;
};

// Loads `duration` seconds (<= 0: to the end) from `offset` seconds, mixing
// channels to mono (or taking the first channel when !mono), resampled to
// `sr` Hz (0: the native rate). InvalidParameter "offset" when the window
// starts at or after the end; the readers' errors otherwise.
Result<LoadedSignal> load_with_tags(const std::string& path, uint32_t sr,
                                    bool mono, float offset, float duration,
                                    bool read_tags);

// Called on the loading thread with the loaded signal so far, each time it
// grows; a prefix of the signal the load returns.
using LoadObserver = std::function<void(std::span<const float> loaded)>;

// load_with_tags, showing `observe` the signal as it grows, and `tap` (when
// not null) the whole stream as the reader delivers it, on its own channels
// at its own rate, so that another reduction of the file shares its decode.
Result<LoadedSignal> load_with_tags(const std::string& path, uint32_t sr,
                                    bool mono, float offset, float duration,
                                    bool read_tags, const LoadObserver& observe,
                                    SampleSink* tap = nullptr);

// load_with_tags without tags.
Result<LoadedSignal> load(const std::string& path, uint32_t sr, bool mono,
                          float offset, float duration);

// Length in seconds of the whole stream (header only for WAV files).
Result<float> get_duration(const std::string& path);

// Native sample rate in Hz (header only for WAV files).
Result<uint32_t> get_samplerate(const std::string& path);

}  // namespace kivolt
