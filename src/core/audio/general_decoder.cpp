/*
 * Decodes one audio file with libavformat and libavcodec and streams its samples, as interleaved
 * full-scale float32, into a SampleSink. Decoding::run opens the file through a custom I/O context
 * over its FILE*, probes it against an allowlist of containers and optionally gathers tags. It
 * then picks the default audio stream, checks its rate and channel count, and opens an allowlisted
 * decoder. It calls the sink's start once and then take for each decoded frame. Malformed packets
 * and unusable frames are counted and skipped, and whether the file still succeeds is decided
 * after the drain. Every error is framed with path, extension, codec and stage, and its kind picks
 * the error category.
 */
#include "core/audio/general_decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/error.h>
}

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string_view>

#include "core/audio/input_file.h"
#include "core/audio/file_name.h"
#include "core/audio/id3v2.h"
#include "core/audio/stream_limits.h"
#include "util/ascii.h"
#include "util/finite.h"

namespace kivolt {
namespace {

// This buffer is handed to the I/O context, which owns it from then on; IoCloser frees it.
constexpr size_t kIoBufferBytes = 1 << 16;
// Expected length when the header gives none.
constexpr double kDefaultReserveSeconds = 300.0;

// Decoded samples (all channels) per byte of file that a stream of each
// codec reaches at most in practice; the expected length never exceeds the
// file's size times this, whatever its header claims. PCM holds at least
// one byte per sample, ADPCM half a byte; compressed codecs rarely go
// beyond 32 (MP3 at 32 kbit/s, 44.1 kHz stereo: 22). A stream that decodes
// to more simply grows its buffer as it goes.
struct ExpansionRow {
  AVCodecID codec;
  double samples_per_byte;
};
// ADPCM codec names do not start with "pcm_", so without these rows they would get the compressed
// bound of 32.
constexpr ExpansionRow kAdpcmExpansion[] = {
    {AV_CODEC_ID_ADPCM_MS, 2.0},
    {AV_CODEC_ID_ADPCM_IMA_WAV, 2.0},
    {AV_CODEC_ID_ADPCM_IMA_QT, 2.0},
};
constexpr double kPcmSamplesPerByte = 1.0;
constexpr double kCompressedSamplesPerByte = 32.0;

// An ID3v2 header, and the most of a tag in front of a container that is
// read: a larger tag carries pictures, which taggers write after the text.
constexpr size_t kId3HeaderBytes = 10;
constexpr uint64_t kMaxId3Bytes = 1 << 20;

// These are demuxer names as AVInputFormat::name reports them, compared whole, so the combined MP4
// family demuxer is a single entry.
constexpr std::string_view kContainers[] = {
    "wav", "aiff", "caf", "mov,mp4,m4a,3gp,3g2,mj2", "matroska,webm",
    "ogg", "flac", "mp3", "aac",
};

// open_decoder checks this list before looking up any decoder, so any other codec is refused as
// unsupported even when libavcodec could decode it.
constexpr AVCodecID kCodecs[] = {
    AV_CODEC_ID_PCM_S8,     AV_CODEC_ID_PCM_U8,     AV_CODEC_ID_PCM_S16LE,
    AV_CODEC_ID_PCM_S16BE,  AV_CODEC_ID_PCM_U16LE,  AV_CODEC_ID_PCM_U16BE,
    AV_CODEC_ID_PCM_S24LE,  AV_CODEC_ID_PCM_S24BE,  AV_CODEC_ID_PCM_U24LE,
    AV_CODEC_ID_PCM_U24BE,  AV_CODEC_ID_PCM_S32LE,  AV_CODEC_ID_PCM_S32BE,
    AV_CODEC_ID_PCM_U32LE,  AV_CODEC_ID_PCM_U32BE,  AV_CODEC_ID_PCM_F32LE,
    AV_CODEC_ID_PCM_F32BE,  AV_CODEC_ID_PCM_F64LE,  AV_CODEC_ID_PCM_F64BE,
    AV_CODEC_ID_PCM_ALAW,   AV_CODEC_ID_PCM_MULAW,  AV_CODEC_ID_ADPCM_MS,
    AV_CODEC_ID_ADPCM_IMA_WAV, AV_CODEC_ID_ADPCM_IMA_QT, AV_CODEC_ID_FLAC,
    AV_CODEC_ID_MP1,        AV_CODEC_ID_MP2,        AV_CODEC_ID_MP3,
    AV_CODEC_ID_AAC,        AV_CODEC_ID_ALAC,       AV_CODEC_ID_VORBIS,
};

// Tags the metadata readers classify; matched case-insensitively.
struct StandardKeyRow {
  std::string_view key;
  StandardTagKey standard;
};
// Several spellings map to one standard key. Keys are compared after ascii_lower, so "TITLE"
// matches "title".
constexpr StandardKeyRow kStandardKeys[] = {
    {"title", StandardTagKey::kTrackTitle},
    {"artist", StandardTagKey::kArtist},
    {"album", StandardTagKey::kAlbum},
    {"genre", StandardTagKey::kGenre},
    {"date", StandardTagKey::kDate},
    {"year", StandardTagKey::kDate},
    {"releasedate", StandardTagKey::kReleaseDate},
    {"release_date", StandardTagKey::kReleaseDate},
    {"originaldate", StandardTagKey::kOriginalDate},
    {"original_date", StandardTagKey::kOriginalDate},
    {"tdor", StandardTagKey::kOriginalDate},
    {"track", StandardTagKey::kTrackNumber},
    {"tracknumber", StandardTagKey::kTrackNumber},
};

// What went wrong in the decoding layer, before it is framed with the path.
struct LayerFailure {
  // stage_error turns kIo into an audio-file error and kUnsupported into an unsupported-format
  // error; kMalformed and kLimit both become decode errors.
  enum class Kind { kIo, kMalformed, kUnsupported, kLimit } kind;
  std::string reason;
};

std::string av_error_text(int code) {
  char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, buffer, sizeof(buffer));
  return buffer;
}

// Maps a libav error code to a kind and a reason. Missing features, decoders or demuxers are
// unsupported, ENOMEM is a limit, and EIO and EISDIR are I/O with the system's text. Anything else
// is a malformed stream.
LayerFailure classify(int code) {
  using Kind = LayerFailure::Kind;
  if (code == AVERROR_PATCHWELCOME || code == AVERROR(ENOSYS) ||
      code == AVERROR_DECODER_NOT_FOUND || code == AVERROR_DEMUXER_NOT_FOUND) {
    return {Kind::kUnsupported, "unsupported feature: " + av_error_text(code)};
  }
  if (code == AVERROR(ENOMEM)) {
    return {Kind::kLimit, "limit reached: " + av_error_text(code)};
  }
  if (code == AVERROR(EIO) || code == AVERROR(EISDIR)) {
    // AVUNERROR turns the code back into the errno it wraps, so the text matches other file
    // errors.
    return {Kind::kIo, os_error_text(AVUNERROR(code))};
  }
  return {Kind::kMalformed, "malformed stream: " + av_error_text(code)};
}

struct FormatCloser {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct IoCloser {
  void operator()(AVIOContext* io) const {
    // io->buffer is the context's current buffer, which may differ from the one passed to
    // avio_alloc_context, so it is freed from there before the context itself.
    av_freep(&io->buffer);
    avio_context_free(&io);
  }
};
struct CodecCloser {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct PacketCloser {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct FrameCloser {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using Decoder = std::unique_ptr<AVCodecContext, CodecCloser>;

// This callback never returns 0. A short read passes its count on, and nothing read means end of
// file or, when the stream's error flag is set, an I/O error.
int read_file(void* opaque, uint8_t* buffer, int size) {
  auto* f = static_cast<std::FILE*>(opaque);
  const size_t n = std::fread(buffer, 1, static_cast<size_t>(size), f);
  if (n > 0) return static_cast<int>(n);
  return std::ferror(f) ? AVERROR(EIO) : AVERROR_EOF;
}

int64_t seek_file(void* opaque, int64_t offset, int whence) {
  auto* f = static_cast<std::FILE*>(opaque);
  // AVSEEK_SIZE asks for the file size. It is answered from fstat without moving the position,
  // with -1 when fstat fails.
  if (whence == AVSEEK_SIZE) {
    struct stat st;
    return fstat(fileno(f), &st) == 0 ? st.st_size : -1;
  }
  // AVSEEK_FORCE is a flag fseeko does not know. The result is the new position or -1.
  whence &= ~AVSEEK_FORCE;
  if (fseeko(f, offset, whence) != 0) return -1;
  return ftello(f);
}

// One decoding attempt of one file, with everything it needs to frame its
// errors.
class Decoding {
 public:
  explicit Decoding(const std::string& path) : path_(path), ext_(file_extension(path)) {}

  Result<StreamInfo> run(bool read_tags, SampleSink& sink);

 private:
  KivoltError stage_error(std::string_view stage, const LayerFailure& f) const;
  KivoltError stage_error(std::string_view stage, int code) const {
    return stage_error(stage, classify(code));
  }
  Status open_container();
  uint64_t file_size() const;
  TagRevision leading_id3v2() const;
  Result<Decoder> open_decoder() const;
  size_t expected_frames(const StreamInfo& info) const;
  Status decode_packet(AVCodecContext* decoder, const AVPacket* packet,
                       StreamInfo& info, SampleSink& sink);
  void deliver(const AVFrame* frame, size_t channels, SampleSink& sink);

  std::string path_;
  std::string ext_;
  // This stays "unknown" in errors raised before the stream's codec is known.
  std::string codec_ = "unknown";
  // Members are destroyed in reverse order of declaration, so the format context closes first,
  // then the I/O context, then the file they both read.
  InputFile file_;
  std::unique_ptr<AVIOContext, IoCloser> io_;
  std::unique_ptr<AVFormatContext, FormatCloser> format_;
  AVStream* stream_ = nullptr;
  // Borrowed from run's local frame; it is set before the first decode_packet call.
  AVFrame* frame_ = nullptr;
  // Counts packets that failed as malformed, and frames dropped for an unusable channel count or
  // sample format.
  size_t damaged_ = 0;
  // The error of the first damaged packet, returned when nothing at all was decoded.
  std::optional<KivoltError> first_damage_;
  // True when the stream header gives no channel count; the first frame with 1 to kMaxChannels
  // channels then sets it.
  bool channels_from_frames_ = false;
  std::vector<float> block_;  // one decoded frame, as float32
  bool any_samples_ = false;
  // Cleared by any frame holding a NaN or infinity. It is consulted only when something was
  // damaged.
  bool all_finite_ = true;
};

KivoltError Decoding::stage_error(std::string_view stage,
                                  const LayerFailure& f) const {
  // For example "song.mp3 (container='mp3', codec='mp3', stage=decode): malformed stream: ...". An
  // empty extension shows as '?'.
  const std::string text = path_ + " (container='" +
                           (ext_.empty() ? std::string("?") : ext_) +
                           "', codec='" + codec_ + "', stage=" +
                           std::string(stage) + "): " + f.reason;
  switch (f.kind) {
    case LayerFailure::Kind::kIo:
      return KivoltError::audio_file(text);
    case LayerFailure::Kind::kUnsupported:
      return KivoltError::unsupported_format(text);
    case LayerFailure::Kind::kMalformed:
    case LayerFailure::Kind::kLimit:
      break;
  }
  return KivoltError::decode(text);
}

// The MPEG audio and ADTS demuxers put an ID3v2 tag in front of the stream
// into the container's metadata themselves; every other demuxer skips it.
bool folds_leading_id3v2(const AVInputFormat* format) {
  const std::string_view name(format->name);
  return name == "mp3" || name == "aac";
}

bool supported_container(const AVInputFormat* format) {
  return format != nullptr &&
         std::find(std::begin(kContainers), std::end(kContainers),
                   std::string_view(format->name)) != std::end(kContainers);
}

Status Decoding::open_container() {
  KV_ASSIGN_OR_RETURN(file_, open_input_file(path_));
  auto* buffer = static_cast<uint8_t*>(av_malloc(kIoBufferBytes));
  if (buffer == nullptr) return stage_error("probe", AVERROR(ENOMEM));
  io_.reset(avio_alloc_context(buffer, kIoBufferBytes, 0, file_.get(),
                               &read_file, nullptr, &seek_file));
  // IoCloser is not engaged until avio_alloc_context succeeds, so on failure the buffer is freed
  // by hand.
  if (!io_) {
    av_free(buffer);
    return stage_error("probe", AVERROR(ENOMEM));
  }
  const AVInputFormat* format = nullptr;
  // The path only serves as the extension hint; nothing is opened by name.
  const int probed = av_probe_input_buffer2(io_.get(), &format, path_.c_str(),
                                            nullptr, 0, 0);
  // A score no better than the extension's alone means the content itself
  // was not recognised.
  if (probed <= AVPROBE_SCORE_EXTENSION || !supported_container(format)) {
    // The fallback applies only to files named .mp3 in any letter case; every other unrecognised
    // file is refused.
    if (ascii_lower(ext_) != "mp3") {
      return stage_error(
          "probe", {LayerFailure::Kind::kUnsupported,
                    "unsupported feature: no supported container format found"});
    }
    // MPEG audio with leading junk defeats probing: read it as MPEG audio.
    format = av_find_input_format("mp3");
    // Probing has read ahead, so returning to byte 0 makes the forced demuxer start at the
    // beginning.
    if (avio_seek(io_.get(), 0, SEEK_SET) < 0) {
      return stage_error("probe", AVERROR(EIO));
    }
  }
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) return stage_error("probe", AVERROR(ENOMEM));
  context->pb = io_.get();
  // AVFMT_FLAG_CUSTOM_IO marks pb as the caller's, so closing the format context leaves io_ for
  // IoCloser.
  context->flags |= AVFMT_FLAG_CUSTOM_IO;
  // An empty URL suffices because the data comes from pb and the format was chosen above.
  const int opened = avformat_open_input(&context, "", format, nullptr);
  if (opened < 0) return stage_error("probe", opened);  // frees the context
  format_.reset(context);
  return ok_status();
}

uint64_t Decoding::file_size() const {
  struct stat st;
  // Returns 0 when fstat fails, which makes expected_frames reserve nothing.
  return fstat(fileno(file_.get()), &st) == 0 ? static_cast<uint64_t>(st.st_size)
                                              : 0;
}

// The tags of an ID3v2 tag in front of the container. Read with pread, so
// the demuxer's position in the file is left alone.
TagRevision Decoding::leading_id3v2() const {
  const int fd = fileno(file_.get());
  uint8_t header[kId3HeaderBytes];
  // A file shorter than the header, or a failed read, means no leading tags.
  if (pread(fd, header, sizeof(header), 0) != sizeof(header)) return {};
  // The header's claimed size is capped by the file size and by kMaxId3Bytes, so a bogus size
  // cannot force a large allocation.
  const size_t size = std::min<uint64_t>(
      {id3v2_tag_size(header), file_size(), kMaxId3Bytes});
  if (size == 0) return {};
  std::vector<uint8_t> tag(size);
  const ssize_t got = pread(fd, tag.data(), size, 0);
  // A short read keeps what arrived, and read_id3v2 parses the truncated tag.
  if (got <= 0) return {};
  tag.resize(static_cast<size_t>(got));
  return read_id3v2(tag);
}

double samples_per_byte(AVCodecID codec) {
  for (const ExpansionRow& row : kAdpcmExpansion) {
    if (row.codec == codec) return row.samples_per_byte;
  }
  const AVCodecDescriptor* d = avcodec_descriptor_get(codec);
  // The name test covers every pcm_ codec, A-law and mu-law included. A name shorter than 4
  // characters simply fails the comparison.
  const bool lossless_pcm =
      d != nullptr && d->type == AVMEDIA_TYPE_AUDIO &&
      std::string_view(d->name).substr(0, 4) == "pcm_";
  return lossless_pcm ? kPcmSamplesPerByte : kCompressedSamplesPerByte;
}

// A stream flagged default wins, otherwise the first audio stream; the result is nullptr when
// there is no audio stream.
const AVStream* default_audio_stream(const AVFormatContext* format) {
  const AVStream* first = nullptr;
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* s = format->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_AUDIO) continue;
    if (s->disposition & AV_DISPOSITION_DEFAULT) return s;
    if (first == nullptr) first = s;
  }
  return first;
}

TagRevision revision_of(const AVDictionary* metadata) {
  TagRevision revision;
  const AVDictionaryEntry* entry = nullptr;
  // An empty key with AV_DICT_IGNORE_SUFFIX matches every entry, so the loop visits all of them in
  // order.
  while ((entry = av_dict_get(metadata, "", entry, AV_DICT_IGNORE_SUFFIX))) {
    // The tag keeps its key as written; only the lookup uses the lowered copy.
    InputTag tag{entry->key, StandardTagKey::kNone, std::string(entry->value)};
    const std::string key = ascii_lower(entry->key);
    for (const StandardKeyRow& row : kStandardKeys) {
      if (row.key == key) tag.standard_key = row.standard;
    }
    revision.push_back(std::move(tag));
  }
  return revision;
}

Result<Decoder> Decoding::open_decoder() const {
  const AVCodecParameters* params = stream_->codecpar;
  // The allowlist is checked first, so an unlisted codec is reported as unsupported by name even
  // when libavcodec has a decoder for it.
  if (std::find(std::begin(kCodecs), std::end(kCodecs), params->codec_id) ==
      std::end(kCodecs)) {
    return stage_error("codec-init",
                       {LayerFailure::Kind::kUnsupported,
                        "unsupported feature: codec '" + codec_ + "'"});
  }
  const AVCodec* codec = avcodec_find_decoder(params->codec_id);
  if (codec == nullptr) {
    return stage_error("codec-init", AVERROR_DECODER_NOT_FOUND);
  }
  Decoder decoder(avcodec_alloc_context3(codec));
  if (!decoder) return stage_error("codec-init", AVERROR(ENOMEM));
  int code = avcodec_parameters_to_context(decoder.get(), params);
  // Files are decoded in parallel already; one thread per decoder.
  decoder->thread_count = 1;
  // avcodec_open2 runs only when copying the parameters succeeded, so the first failure is the one
  // reported.
  if (code >= 0) code = avcodec_open2(decoder.get(), codec, nullptr);
  if (code < 0) return stage_error("codec-init", code);
  return decoder;
}

template <typename T>
float full_scale(T v);
template <>
float full_scale(uint8_t v) {
  // Unsigned 8-bit audio centres on 128: 0 gives -1, 128 gives 0, and 255 gives 0.9921875.
  return static_cast<float>(static_cast<int>(v) - 128) * 0x1p-7f;
}
template <>
float full_scale(int16_t v) {
  // -32768 maps to exactly -1, and 32767 to just under 1.
  return static_cast<float>(v) * 0x1p-15f;
}
template <>
float full_scale(int32_t v) {
  // INT32_MAX rounds to 2^31 as a float and so maps to 1.0.
  return static_cast<float>(v) * 0x1p-31f;
}
template <>
float full_scale(int64_t v) {
  return static_cast<float>(v) * 0x1p-63f;
}
template <>
float full_scale(float v) {
  return v;
}
template <>
float full_scale(double v) {
  // Doubles beyond float range become infinities, which all_finite_ then catches.
  return static_cast<float>(v);
}

template <typename T>
void convert_samples(const AVFrame* frame, size_t channels, bool planar,
                     std::vector<float>& out) {
  const size_t n = static_cast<size_t>(frame->nb_samples);
  out.resize(n * channels);
  float* dst = out.data();
  // Planar frames hold one buffer per channel in extended_data, and each is written into its
  // interleaved positions. Packed frames are already interleaved in the first buffer.
  if (planar) {
    for (size_t c = 0; c < channels; ++c) {
      const T* src = reinterpret_cast<const T*>(frame->extended_data[c]);
      for (size_t i = 0; i < n; ++i) dst[i * channels + c] = full_scale(src[i]);
    }
  } else {
    const T* src = reinterpret_cast<const T*>(frame->extended_data[0]);
    for (size_t i = 0; i < n * channels; ++i) dst[i] = full_scale(src[i]);
  }
}

void Decoding::deliver(const AVFrame* frame, size_t channels,
                       SampleSink& sink) {
  const auto format = static_cast<AVSampleFormat>(frame->format);
  const bool planar = av_sample_fmt_is_planar(format) != 0;
  // av_get_packed_sample_fmt folds each planar format onto its packed twin, so one case covers
  // both layouts.
  switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
      convert_samples<uint8_t>(frame, channels, planar, block_);
      break;
    case AV_SAMPLE_FMT_S16:
      convert_samples<int16_t>(frame, channels, planar, block_);
      break;
    case AV_SAMPLE_FMT_S32:
      convert_samples<int32_t>(frame, channels, planar, block_);
      break;
    case AV_SAMPLE_FMT_S64:
      convert_samples<int64_t>(frame, channels, planar, block_);
      break;
    case AV_SAMPLE_FMT_FLT:
      convert_samples<float>(frame, channels, planar, block_);
      break;
    case AV_SAMPLE_FMT_DBL:
      convert_samples<double>(frame, channels, planar, block_);
      break;
    default:
      // A frame in any other sample format is dropped and counted as damage.
      ++damaged_;
      return;
  }
  // A frame of zero samples neither counts as audio nor reaches the sink.
  if (block_.empty()) return;
  any_samples_ = true;
  // first_non_finite returns the block's size when every sample is finite.
  all_finite_ = all_finite_ && first_non_finite(block_) == block_.size();
  sink.take(block_, channels);
}

Status Decoding::decode_packet(AVCodecContext* decoder, const AVPacket* packet,
                               StreamInfo& info, SampleSink& sink) {
  // The loop takes every frame available after the send. A failed send skips the loop and goes
  // straight to classification.
  int code = avcodec_send_packet(decoder, packet);
  while (code >= 0) {
    code = avcodec_receive_frame(decoder, frame_);
    if (code < 0) break;
    const auto frame_channels =
        static_cast<size_t>(frame_->ch_layout.nb_channels);
    // Only the first frame with a usable count fixes an unknown channel count; every later frame
    // must match it.
    if (channels_from_frames_ && frame_channels > 0 &&
        frame_channels <= kMaxChannels) {
      info.channels = frame_channels;
      channels_from_frames_ = false;
    }
    if (frame_channels == info.channels) {
      deliver(frame_, info.channels, sink);
    } else {
      ++damaged_;  // a frame that does not fit the stream's channel layout
    }
    av_frame_unref(frame_);
  }
  // EAGAIN means the decoder wants the next packet, and EOF that draining is done. Both are normal
  // ends of the loop.
  if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return ok_status();
  LayerFailure failure = classify(code);
  // Decoders also report garbage bits as an unimplemented bitstream feature:
  // within a stream that opened fine, that is a damaged packet too.
  if (code == AVERROR_PATCHWELCOME) {
    failure = {LayerFailure::Kind::kMalformed,
               "malformed stream: " + av_error_text(code)};
  }
  // I/O, unsupported and limit failures end the decoding; malformed ones only count as damage.
  if (failure.kind != LayerFailure::Kind::kMalformed) {
    return stage_error("decode", failure);
  }
  ++damaged_;
  if (!first_damage_) first_damage_ = stage_error("decode", failure);
  return ok_status();
}

size_t Decoding::expected_frames(const StreamInfo& info) const {
  // 300 s is used when the stream's duration is unknown.
  double seconds = kDefaultReserveSeconds;
  if (stream_->duration > 0) {
    // A duration of 441000 in a time base of 1/44100 is 10 s, which is 441000 frames at 44100 Hz.
    seconds = static_cast<double>(stream_->duration) * av_q2d(stream_->time_base);
  }
  const double claimed = seconds * info.sample_rate;
  // A 4 MB stereo MP3 can hold 4e6 × 32 / 2 = 64 million frames. A 3-minute claim at 44100 Hz,
  // about 7.9 million frames, is under that bound and is used.
  const double holdable = static_cast<double>(file_size()) *
                          samples_per_byte(stream_->codecpar->codec_id) /
                          static_cast<double>(info.channels);
  // A NaN or negative claim (a damaged duration) falls back to the bound.
  return static_cast<size_t>(claimed >= 0.0 && claimed < holdable ? claimed
                                                                  : holdable);
}

Result<StreamInfo> Decoding::run(bool read_tags, SampleSink& sink) {
  KV_TRY(open_container());
  AVFormatContext* format = format_.get();
  StreamInfo info;
  if (read_tags) {
    TrackTags tags;
    // The mp3 and aac demuxers already put the leading ID3v2 tag into the container metadata, so
    // it is read here only for the other containers.
    if (!folds_leading_id3v2(format->iformat)) {
      merge_tags(tags, leading_id3v2());
    }
    // Tags are merged in the order leading ID3v2, container, then default audio stream.
    merge_tags(tags, revision_of(format->metadata));
    if (const AVStream* s = default_audio_stream(format)) {
      merge_tags(tags, revision_of(s->metadata));
    }
    info.tags = std::move(tags);
  }
  // The default stream is chosen again here because tags are optional. const_cast is needed
  // because default_audio_stream works on const pointers.
  stream_ = const_cast<AVStream*>(default_audio_stream(format));
  if (stream_ == nullptr) {
    // This error is raised before the stream and codec are known, so it carries no stage framing.
    return KivoltError::decode(path_ + ": no audio track found");
  }
  const AVCodecParameters* params = stream_->codecpar;
  if (params->codec_id != AV_CODEC_ID_NONE) {
    codec_ = avcodec_get_name(params->codec_id);
  }
  if (params->sample_rate <= 0) {
    // Raw streams (ADTS, for example) only learn their rate from packets.
    avformat_find_stream_info(format, nullptr);
  }
  if (params->sample_rate <= 0) {
    return KivoltError::decode(path_ + " (codec='" + codec_ +
                               "'): missing sample rate in stream header");
  }
  // A header with no channel count is taken as mono for now; channels_from_frames_ then lets the
  // first frame correct it.
  const size_t channels =
      params->ch_layout.nb_channels > 0
          ? static_cast<size_t>(params->ch_layout.nb_channels)
          : 1;
  // A non-empty text from stream_shape_problem refuses the rate or channel count.
  if (const std::string problem =
          stream_shape_problem(static_cast<uint64_t>(params->sample_rate),
                               channels);
      !problem.empty()) {
    return KivoltError::decode(path_ + " (codec='" + codec_ + "'): " + problem);
  }
  info.sample_rate = static_cast<uint32_t>(params->sample_rate);
  info.channels = channels;
  channels_from_frames_ = params->ch_layout.nb_channels <= 0;

  KV_ASSIGN_OR_RETURN(Decoder decoder, open_decoder());
  std::unique_ptr<AVPacket, PacketCloser> packet(av_packet_alloc());
  std::unique_ptr<AVFrame, FrameCloser> frame(av_frame_alloc());
  if (!packet || !frame) return stage_error("decode", AVERROR(ENOMEM));
  // decode_packet and deliver use frame_, so it must be set before the read loop starts.
  frame_ = frame.get();

  // start comes before any take, with the reserve estimate from expected_frames.
  sink.start(info.sample_rate, info.channels, expected_frames(info));
  for (;;) {
    const int code = av_read_frame(format, packet.get());
    if (code == AVERROR_EOF) break;
    if (code < 0) return stage_error("demux", code);
    // Packets of other streams are skipped but still unreferenced below. On an early return, the
    // packet's deleter frees it.
    if (packet->stream_index == stream_->index) {
      KV_TRY(decode_packet(decoder.get(), packet.get(), info, sink));
    }
    av_packet_unref(packet.get());
  }
  // The null packet flushes the frames the decoder still buffers, so the end of the stream is not
  // lost.
  KV_TRY(decode_packet(decoder.get(), nullptr, info, sink));  // drain

  // Without damage, any samples are accepted, finite or not. With damage, the file still succeeds
  // when everything that decoded is finite; otherwise non-finite output is an error. A file with
  // no samples reports its first damaged packet or, when only frames were dropped, that all
  // packets failed.
  if (damaged_ == 0) return info;
  if (any_samples_) {
    if (all_finite_) return info;
    return stage_error("decode",
                       {LayerFailure::Kind::kMalformed,
                        "non-finite samples after skipping " +
                            std::to_string(damaged_) + " damaged packets"});
  }
  if (first_damage_) return *first_damage_;
  return stage_error("decode", {LayerFailure::Kind::kMalformed,
                                "all " + std::to_string(damaged_) +
                                    " packets failed to decode"});
}

void silence_library_logging() {
  static std::once_flag once;
  // Silences libav's logging once for the whole process, however many threads decode at the same
  // time.
  std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

}  // namespace

Result<StreamInfo> decode_stream(const std::string& path, bool read_tags,
                                 SampleSink& sink) {
  silence_library_logging();
  // Each call builds its own Decoding, so calls share no decoding state.
  return Decoding(path).run(read_tags, sink);
}

Result<DecodedStream> decode_file(const std::string& path, bool read_tags) {
  StreamCollector collector;
  KV_ASSIGN_OR_RETURN(StreamInfo info, decode_stream(path, read_tags, collector));
  // finish consumes the collector and moves the samples into the returned stream.
  return std::move(collector).finish(std::move(info));
}

}  // namespace kivolt
