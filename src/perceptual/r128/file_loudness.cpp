/*
 * Streams the file into a LoudnessSink through one of two readers and returns the sink's result. A
 * failed allocation during decoding becomes a decode error that names the path.
 */
#include "perceptual/r128/file_loudness.h"

#include <new>

#include "core/audio/file_name.h"
#include "core/audio/general_decoder.h"
#include "core/audio/wav_reader.h"
#include "util/ascii.h"

namespace kivolt {
namespace {

Result<FileLoudness> measure(const std::string& path, uint32_t mono_rate) {
  LoudnessSink sink(mono_rate);
  // The comparison ignores case, so an upper-case WAV extension also takes the WAV reader.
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
