/*
 * Reads RIFF WAVE files of 8-, 16-, 24- and 32-bit integer PCM or 32-bit float samples. open_wav
 * walks the chunks, validates the format once the data chunk is reached and returns the open file
 * positioned at the first sample, together with its Layout. read_wav_header keeps only the header.
 * read_wav_stream reads the data in blocks of whole frames, converts them to float with
 * convert_block and hands them to a SampleSink, and read_wav collects that stream into a
 * DecodedStream.
 */
#include "core/audio/wav_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "core/audio/input_file.h"
#include "core/audio/stream_limits.h"

namespace kivolt {
namespace {

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;
constexpr size_t kReadBlockBytes = 1 << 16;
constexpr uint32_t kOpenEndedDataSize = 0xFFFFFFFF;


uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

enum class SampleKind { kUnsigned8, kSigned, kFloat };

struct Layout {
  WavHeader header;
  SampleKind kind = SampleKind::kSigned;
  // Bytes of one sample of one channel: bits / 8.
  size_t bytes_per_sample = 0;
};

// The file is returned still open at the data, so the reader continues where the parser stopped.
struct Opened {
  InputFile file;
  Layout layout;
};

KivoltError header_error(const std::string& path, const std::string& reason) {
  return KivoltError::audio_file(path + ": " + reason);
}

bool read_exact(std::FILE* f, uint8_t* out, size_t n) {
  return std::fread(out, 1, n, f) == n;
}

// Parses the RIFF chunks and leaves the file at the start of the samples.
Result<Opened> open_wav(const std::string& path) {
  KV_ASSIGN_OR_RETURN(InputFile file, open_input_file(path));
  std::FILE* f = file.get();
  uint8_t riff[12];
  if (!read_exact(f, riff, 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
      std::memcmp(riff + 8, "WAVE", 4) != 0) {
    return header_error(path, "not a RIFF WAVE file");
  }
  Layout layout;
  bool have_format = false;
  uint16_t format = 0;
  uint16_t bits = 0;
  uint16_t block_align = 0;
  // Byte offset just past what has been read, used to bound the data chunk by the file size.
  uint64_t position = 12;
  // Ends only by a return: at the data chunk, or with an error when the chunks run out.
  for (;;) {
    uint8_t chunk[8];
    if (!read_exact(f, chunk, 8)) {
      return header_error(path, "missing data chunk");
    }
    position += 8;
    const uint32_t size = le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // The bound keeps the chunk within the 1024-byte buffer below; 16 bytes cover the fields
      // read.
      if (size < 16 || size > 1024) {
        return header_error(path, "invalid format chunk");
      }
      uint8_t fmt[1024];
      if (!read_exact(f, fmt, size)) {
        return header_error(path, "truncated format chunk");
      }
      format = le16(fmt);
      layout.header.channels = le16(fmt + 2);
      layout.header.sample_rate = le32(fmt + 4);
      block_align = le16(fmt + 12);
      bits = le16(fmt + 14);
      if (format == kFormatExtensible) {
        if (size < 40) return header_error(path, "invalid extensible format");
        format = le16(fmt + 24);  // first bytes of the sub-format GUID
      }
      have_format = true;
      // RIFF pads odd-sized chunks to an even length, so the pad byte is skipped before the next
      // chunk header.
      if ((size & 1u) != 0 && std::fseek(f, 1, SEEK_CUR) != 0) {
        return header_error(path, "missing data chunk");
      }
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      if (!have_format) return header_error(path, "missing format chunk");
      // The format is judged only here, so fmt may come anywhere before data, and a later fmt
      // overrides an earlier one.
      if (format == kFormatPcm && (bits == 8 || bits == 16 || bits == 24 ||
                                   bits == 32)) {
        layout.kind = bits == 8 ? SampleKind::kUnsigned8 : SampleKind::kSigned;
      } else if (format == kFormatFloat && bits == 32) {
        layout.kind = SampleKind::kFloat;
      } else {
        return header_error(path, "unsupported sample format " +
                                      std::to_string(format) + " with " +
                                      std::to_string(bits) + " bits");
      }
      const std::string problem = stream_shape_problem(
          layout.header.sample_rate, layout.header.channels);
      if (!problem.empty()) return header_error(path, problem);
      layout.bytes_per_sample = bits / 8;
      // E.g. 16-bit stereo needs an alignment of 4; the channel count is at least 1 here.
      if (block_align != layout.bytes_per_sample * layout.header.channels) {
        return header_error(path, "invalid block alignment " +
                                      std::to_string(block_align));
      }
      struct stat st;
      // When fstat fails the size counts as 0, so a data chunk with a declared size is refused as
      // cut short and an open-ended one holds no samples.
      const uint64_t file_size =
          fstat(fileno(f), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
      const uint64_t available =
          file_size > position ? file_size - position : 0;
      // Streaming writers leave the size 0 or at its maximum until they
      // finish: such data runs to the end of the file. Any other size is a
      // promise, and a file that holds less was cut short.
      const bool open_ended = size == 0 || size == kOpenEndedDataSize;
      if (!open_ended && size > available) {
        return KivoltError::decode(
            "unexpected end of file: the data chunk holds " +
            std::to_string(available) + " of its " + std::to_string(size) +
            " bytes");
      }
      const uint64_t data_bytes = open_ended ? available : size;
      // Counted in samples over all channels, not frames; a trailing partial sample is dropped,
      // e.g. 1001 bytes of 16-bit data give 500.
      layout.header.total_samples = data_bytes / layout.bytes_per_sample;
      return Opened{std::move(file), layout};
    } else {
      const uint64_t skip = size + (size & 1u);
      if (std::fseek(f, static_cast<long>(skip), SEEK_CUR) != 0) {
        return header_error(path, "missing data chunk");
      }
    }
    // Counts the pad byte just as the skip did, keeping position equal to the file offset.
    position += size + (size & 1u);
  }
}

void convert_block(const uint8_t* in, size_t count, const Layout& layout,
                   float* out) {
  switch (layout.kind) {
    case SampleKind::kUnsigned8:
      for (size_t i = 0; i < count; ++i) {
        // Unsigned 8-bit centres on 128: 0 gives -1, 128 gives 0 and 255 gives 127/128.
        out[i] = static_cast<float>(static_cast<int>(in[i]) - 128) * 0x1p-7f;
      }
      return;
    case SampleKind::kFloat:
      // Float data is copied byte for byte, in the host's byte order.
      std::memcpy(out, in, count * sizeof(float));
      return;
    case SampleKind::kSigned:
      break;
  }
  const size_t b = layout.bytes_per_sample;
  const float scale = b == 2 ? 0x1p-15f : b == 3 ? 0x1p-23f : 0x1p-31f;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* p = in + i * b;
    // Assemble in the top bytes, then shift down with sign extension.
    uint32_t v = 0;
    for (size_t k = 0; k < b; ++k) v |= static_cast<uint32_t>(p[k]) << (8 * (4 - b + k));
    // E.g. 24-bit bytes 00 00 80 assemble to 0x80000000, shift to -8388608 and scale to -1.0; for
    // 32-bit samples the shift is 0.
    const int32_t s = static_cast<int32_t>(v) >> (8 * (4 - b));
    out[i] = static_cast<float>(s) * scale;
  }
}

}  // namespace

Result<WavHeader> read_wav_header(const std::string& path) {
  KV_ASSIGN_OR_RETURN(Opened opened, open_wav(path));
  return opened.layout.header;
}

Result<StreamInfo> read_wav_stream(const std::string& path,
                                   SampleSink& sink) {
  KV_ASSIGN_OR_RETURN(Opened opened, open_wav(path));
  const Layout& layout = opened.layout;
  StreamInfo info;
  info.channels = layout.header.channels;
  info.sample_rate = layout.header.sample_rate;
  const uint64_t total = layout.header.total_samples;
  // The expected frame count is total samples over channels, which stream_shape_problem keeps at
  // least 1.
  sink.start(info.sample_rate, info.channels, total / info.channels);
  // Blocks hold whole frames; a partial frame at the end of the data is no
  // frame of the stream.
  const size_t frame_bytes = layout.bytes_per_sample * info.channels;
  // The largest multiple of frame_bytes within 64 KiB, or one frame if a frame is larger, so every
  // full read holds whole frames; e.g. 16-bit stereo reads 65536 bytes, 32768 samples.
  std::vector<uint8_t> block(
      std::max(frame_bytes, kReadBlockBytes - kReadBlockBytes % frame_bytes));
  std::vector<float> samples;
  const size_t per_block = block.size() / layout.bytes_per_sample;
  for (uint64_t done = 0; done < total;) {
    // Only the last read can be shorter than a block, and only it can end in a partial frame.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(per_block, total - done));
    const size_t bytes = count * layout.bytes_per_sample;
    if (std::fread(block.data(), 1, bytes, opened.file.get()) != bytes) {
      // A read error is reported by its errno text; a short read without one is reported as an
      // early end of file.
      const int error = std::ferror(opened.file.get()) ? errno : 0;
      return KivoltError::decode(error != 0 ? os_error_text(error)
                                            : "unexpected end of file");
    }
    samples.resize(count);
    convert_block(block.data(), count, layout, samples.data());
    // E.g. stereo with 5 samples left passes 4 to the sink and drops the last.
    const size_t whole = count - count % info.channels;
    if (whole > 0) sink.take(std::span(samples).first(whole), info.channels);
    done += count;
  }
  return info;
}

Result<DecodedStream> read_wav(const std::string& path) {
  StreamCollector collector;
  // The collector is the sink here; finish receives the stream's info once all blocks are taken.
  KV_ASSIGN_OR_RETURN(StreamInfo info, read_wav_stream(path, collector));
  return std::move(collector).finish(std::move(info));
}

}  // namespace kivolt
