// The dedicated reader for ".wav" files: RIFF WAVE with a PCM, IEEE-float or
// extensible format chunk, integer samples of 8, 16, 24 or 32 bits or float
// samples of 32 bits.
//
// Thread safety: reentrant; each call opens and closes its own file.
#pragma once

#include <cstdint>
#include <string>

#include "core/audio/decoded_stream.h"
#include "error/kivolt_error.h"

namespace kivolt {

struct WavHeader {
  size_t channels = 0;
  uint32_t sample_rate = 0;
  uint64_t total_samples = 0;  // samples of all channels in the data chunk
};

// Reads the header only. AudioFile "{path}: {reason}" when the file cannot be
// opened or its header is invalid or unsupported (a sample rate or channel
// count outside stream_limits.h included); Decode when the data chunk claims
// more bytes than the file holds. A data size of 0 or 0xFFFFFFFF, left by
// streaming writers, means the data runs to the end of the file.
Result<WavHeader> read_wav_header(const std::string& path);

// Reads every sample into `sink`, block by block, integers scaled by
// 2^-(bits - 1) (8-bit re-centred first). Header errors as above; Decode
// "{reason}" when reading fails.
Result<StreamInfo> read_wav_stream(const std::string& path, SampleSink& sink);

// read_wav_stream into one buffer.
Result<DecodedStream> read_wav(const std::string& path);

}  // namespace kivolt
