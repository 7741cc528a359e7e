// The general decoding path: every container other than files named ".wav",
// demuxed and decoded with FFmpeg's libraries, restricted to the containers
// (WAVE, AIFF, CAF, MP4 family, Matroska/WebM, Ogg, FLAC, MPEG audio, ADTS)
// and codecs (PCM, A-law, mu-law, MS and IMA ADPCM, FLAC, MPEG layers I-III,
// AAC, ALAC, Vorbis) the library supports.
//
// Files are read through the library's own file handle, never through
// FFmpeg's URL protocols, so a path always names a local file. Damaged
// packets are skipped and counted. Failures are reported as
// "{path} (container='{ext}', codec='{codec}', stage={stage}): {reason}".
//
// Thread safety: reentrant; several files may be decoded at once.
#pragma once

#include <string>

#include "core/audio/decoded_stream.h"
#include "error/kivolt_error.h"

namespace kivolt {

// Decodes the whole default audio track of `path` into `sink`, block by
// block, and reports its shape, with its tags when `read_tags` is set. On an
// error the blocks delivered so far are meaningless.
Result<StreamInfo> decode_stream(const std::string& path, bool read_tags,
                                 SampleSink& sink);

// decode_stream into one buffer.
Result<DecodedStream> decode_file(const std::string& path, bool read_tags);

}  // namespace kivolt
