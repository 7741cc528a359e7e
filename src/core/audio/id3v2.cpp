/*
 * Parses ID3v2 tags of versions 2.2, 2.3 and 2.4 into a TagRevision of text frames. id3v2_tag_size
 * checks the ten-byte header and gives the tag's full length. read_id3v2 uses that length, undoes
 * whole-tag unsynchronisation for 2.2 and 2.3, and skips any extended header. It then walks the
 * frame headers until padding or the end, passing each usable frame body to add_text_frame, which
 * turns the text into UTF-8 through decode_text.
 */
#include "core/audio/id3v2.h"

#include <string>
#include <string_view>
#include <vector>

namespace kivolt {
namespace {

// The version is at byte 3, the flags at byte 5, and a syncsafe body size at bytes 6 to 9.
constexpr size_t kHeaderBytes = 10;

// Header flags.
constexpr uint8_t kTagUnsynchronised = 0x80;
constexpr uint8_t kTagExtendedHeader = 0x40;  // 2.3, 2.4
// This is the same bit as the extended-header flag, so it is tested only when the version is 2.
constexpr uint8_t kTagCompressed22 = 0x40;     // 2.2: no defined scheme
// Frame format flags.
constexpr uint16_t kFrameCompressed23 = 0x0080;
constexpr uint16_t kFrameEncrypted23 = 0x0040;
constexpr uint16_t kFrameGrouped23 = 0x0020;
constexpr uint16_t kFrameGrouped24 = 0x0040;
constexpr uint16_t kFrameCompressed24 = 0x0008;
constexpr uint16_t kFrameEncrypted24 = 0x0004;
constexpr uint16_t kFrameUnsynchronised24 = 0x0002;
constexpr uint16_t kFrameLengthIndicator24 = 0x0001;

// The values match a text frame's leading encoding byte, 0 to 3; add_text_frame rejects any byte
// above 3 before it casts.
enum class TextEncoding : uint8_t { kLatin1, kUtf16, kUtf16Be, kUtf8 };

// Lookup is a linear scan by exact id, so TDRC, TYER and TYE all map to kDate, and unlisted ids
// map to kNone.
struct FrameKeyRow {
  std::string_view id;
  StandardTagKey standard;
};
// Frame identifiers of 2.3/2.4 and their 2.2 forms.
constexpr FrameKeyRow kFrameKeys[] = {
    {"TIT2", StandardTagKey::kTrackTitle},   {"TT2", StandardTagKey::kTrackTitle},
    {"TPE1", StandardTagKey::kArtist},       {"TP1", StandardTagKey::kArtist},
    {"TALB", StandardTagKey::kAlbum},        {"TAL", StandardTagKey::kAlbum},
    {"TCON", StandardTagKey::kGenre},        {"TCO", StandardTagKey::kGenre},
    {"TDRC", StandardTagKey::kDate},         {"TYER", StandardTagKey::kDate},
    {"TYE", StandardTagKey::kDate},          {"TDRL", StandardTagKey::kReleaseDate},
    {"TDOR", StandardTagKey::kOriginalDate}, {"TORY", StandardTagKey::kOriginalDate},
    {"TOR", StandardTagKey::kOriginalDate},  {"TRCK", StandardTagKey::kTrackNumber},
    {"TRK", StandardTagKey::kTrackNumber},
};

// Each byte carries seven bits and its top bit is ignored, so 00 00 02 01 gives 2 << 7 | 1 = 257.
uint32_t syncsafe(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] & 0x7f) << 21 |
         static_cast<uint32_t>(p[1] & 0x7f) << 14 |
         static_cast<uint32_t>(p[2] & 0x7f) << 7 | (p[3] & 0x7f);
}

// Reads an n-byte big-endian value, with n at most 4; for example 00 00 01 00 gives 256.
uint32_t be(const uint8_t* p, size_t n) {
  uint32_t v = 0;
  for (size_t i = 0; i < n; ++i) v = v << 8 | p[i];
  return v;
}

// Undoes unsynchronisation: every 0xFF 0x00 pair stands for 0xFF.
std::vector<uint8_t> resynchronise(std::span<const uint8_t> in) {
  std::vector<uint8_t> out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    out.push_back(in[i]);
    // Only a zero that follows 0xFF is dropped, so FF 00 E0 becomes FF E0, and a final 0xFF is
    // kept.
    if (in[i] == 0xff && i + 1 < in.size() && in[i + 1] == 0x00) ++i;
  }
  return out;
}

// The number of bytes follows the code point's range; for example 0xE9 becomes C3 A9.
void append_utf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xc0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xe0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  } else {
    out += static_cast<char>(0xf0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3f));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3f));
    out += static_cast<char>(0x80 | (c & 0x3f));
  }
}

// One text of `bytes` in `encoding`, from `pos` up to its terminator; `pos`
// is left after the terminator. Unpaired surrogates become U+FFFD.
std::string decode_text(std::span<const uint8_t> bytes, size_t& pos,
                        TextEncoding encoding) {
  std::string out;
  // Each Latin-1 byte becomes the code point of the same value, while UTF-8 bytes are copied
  // unchanged; a single zero byte ends the text.
  if (encoding == TextEncoding::kLatin1 || encoding == TextEncoding::kUtf8) {
    while (pos < bytes.size() && bytes[pos] != 0) {
      if (encoding == TextEncoding::kUtf8) {
        out += static_cast<char>(bytes[pos]);
      } else {
        append_utf8(out, bytes[pos]);
      }
      ++pos;
    }
    // When the text runs to the end of the frame, there is no terminator to skip.
    if (pos < bytes.size()) ++pos;
    return out;
  }
  bool big_endian = encoding == TextEncoding::kUtf16Be;
  // For encoding 1, a byte-order mark picks the order and is consumed; with no mark, little-endian
  // is assumed.
  if (encoding == TextEncoding::kUtf16 && pos + 1 < bytes.size()) {
    if (bytes[pos] == 0xfe && bytes[pos + 1] == 0xff) {
      big_endian = true;
      pos += 2;
    } else if (bytes[pos] == 0xff && bytes[pos + 1] == 0xfe) {
      pos += 2;
    }
  }
  auto unit_at = [&](size_t p) -> uint32_t {
    return big_endian ? bytes[p] << 8 | bytes[p + 1]
                      : bytes[p + 1] << 8 | bytes[p];
  };
  while (pos + 1 < bytes.size()) {
    uint32_t c = unit_at(pos);
    pos += 2;
    if (c == 0) return out;
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600.
    if (c >= 0xd800 && c < 0xdc00 && pos + 1 < bytes.size()) {
      const uint32_t low = unit_at(pos);
      if (low >= 0xdc00 && low < 0xe000) {
        pos += 2;
        c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
      }
    }
    append_utf8(out, c >= 0xd800 && c < 0xe000 ? 0xfffd : c);
  }
  // A lone final byte is dropped, and any text read after this one comes out empty.
  pos = bytes.size();
  return out;
}

StandardTagKey standard_key_of(std::string_view id) {
  for (const FrameKeyRow& row : kFrameKeys) {
    if (row.id == id) return row.standard;
  }
  return StandardTagKey::kNone;
}

// The tag of one text frame, or nothing for frames that are not text.
void add_text_frame(std::string_view id, std::span<const uint8_t> body,
                    TagRevision& revision) {
  // Frames whose id does not start with T, or whose encoding byte is unknown, are ignored without
  // error.
  if (id.empty() || id[0] != 'T' || body.empty() || body[0] > 3) return;
  const auto encoding = static_cast<TextEncoding>(body[0]);
  size_t pos = 1;
  std::string key(id);
  // User-defined frames hold a description before the value, and the key includes it so that
  // frames with different descriptions stay distinct.
  if (id == "TXXX" || id == "TXX") {
    key = "TXXX:" + decode_text(body, pos, encoding);
  }
  std::string value = decode_text(body, pos, encoding);
  revision.push_back({std::move(key), standard_key_of(id), std::move(value)});
}

}  // namespace

size_t id3v2_tag_size(std::span<const uint8_t> header) {
  if (header.size() < kHeaderBytes || header[0] != 'I' || header[1] != 'D' ||
      header[2] != '3' || header[3] < 2 || header[3] > 4) {
    return 0;
  }
  // Zero means the data is not an ID3v2 tag of version 2 to 4.
  return kHeaderBytes + syncsafe(header.data() + 6);
}

TagRevision read_id3v2(std::span<const uint8_t> tag) {
  TagRevision revision;
  const size_t size = id3v2_tag_size(tag);
  if (size == 0) return revision;
  const uint8_t version = tag[3];
  const uint8_t flags = tag[5];
  if (version == 2 && (flags & kTagCompressed22) != 0) return revision;
  std::span<const uint8_t> body =
      tag.subspan(kHeaderBytes, std::min(size, tag.size()) - kHeaderBytes);
  std::vector<uint8_t> resynchronised;
  // In 2.4, unsynchronisation is undone frame by frame further down instead.
  if ((flags & kTagUnsynchronised) != 0 && version < 4) {
    resynchronised = resynchronise(body);
    body = resynchronised;
  }
  size_t pos = 0;
  if (version >= 3 && (flags & kTagExtendedHeader) != 0) {
    if (body.size() < 4) return revision;
    // In 2.3 the stored size leaves out its own four bytes, so 4 is added. An offset past the body
    // simply ends the frame loop.
    const size_t extended = version == 3 ? 4 + be(body.data(), 4)
                                         : syncsafe(body.data());
    pos = extended;
  }
  const size_t id_bytes = version == 2 ? 3 : 4;
  const size_t header_bytes = version == 2 ? 6 : 10;
  // A zero byte where an id should be marks padding. A 2.2 frame header is 3 id bytes and 3 size
  // bytes; later versions use 4 id bytes, 4 size bytes and 2 flag bytes.
  while (pos + header_bytes <= body.size() && body[pos] != 0) {
    const std::string_view id(reinterpret_cast<const char*>(&body[pos]),
                              id_bytes);
    const uint8_t* size_bytes = &body[pos + id_bytes];
    const size_t frame_size = version == 2   ? be(size_bytes, 3)
                              : version == 3 ? be(size_bytes, 4)
                                             : syncsafe(size_bytes);
    const uint16_t frame_flags =
        version == 2 ? 0 : static_cast<uint16_t>(be(&body[pos + 8], 2));
    pos += header_bytes;
    // A frame that claims more bytes than remain ends parsing. The subtraction cannot wrap,
    // because pos is still within the body here.
    if (frame_size > body.size() - pos) break;
    std::span<const uint8_t> data = body.subspan(pos, frame_size);
    pos += frame_size;
    // Grouping and data-length prefixes come before the frame's text.
    const auto skip = [&data](size_t n) {
      data = data.subspan(std::min(n, data.size()));
    };
    std::vector<uint8_t> frame_resynchronised;
    if (version == 3) {
      // Skipping with continue is possible because pos has already moved past this frame.
      if (frame_flags & (kFrameCompressed23 | kFrameEncrypted23)) continue;
      if (frame_flags & kFrameGrouped23) skip(1);
    } else if (version == 4) {
      if (frame_flags & (kFrameCompressed24 | kFrameEncrypted24)) continue;
      if (frame_flags & kFrameGrouped24) skip(1);
      if (frame_flags & kFrameLengthIndicator24) skip(4);
      // In 2.4 the tag-level flag also marks every frame as unsynchronised.
      if ((frame_flags & kFrameUnsynchronised24) ||
          (flags & kTagUnsynchronised)) {
        frame_resynchronised = resynchronise(data);
        data = frame_resynchronised;
      }
    }
    add_text_frame(id, data, revision);
  }
  return revision;
}

}  // namespace kivolt
