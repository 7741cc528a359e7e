/*
 * Tests reading ID3v2 tags from byte buffers built by small helpers: a tag header with a syncsafe
 * size, and version 2.3 frames with plain big-endian sizes. The tests check that text frames come
 * back in file order with raw and standard keys, that Latin-1, UTF-16 and UTF-8 text become UTF-8,
 * that a version 2.2 tag is unsynchronised, and that missing, cut or oversized data yields no
 * entries.
 */
#include "core/audio/id3v2.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kivolt {
namespace {

using Bytes = std::vector<uint8_t>;

// Copies the characters as bytes, with no terminator added.
Bytes bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

// A tag of `version` with the given frame bytes and header flags.
Bytes tag(uint8_t version, const Bytes& frames, uint8_t flags = 0) {
  const size_t n = frames.size();
  // Header: "ID3", the major version, revision 0, the flags, then the size as four 7-bit groups,
  // high first; for example, 300 bytes is written as 0, 0, 2, 44.
  Bytes out = {'I', 'D', '3', version, 0, flags,
               static_cast<uint8_t>(n >> 21 & 0x7f),
               static_cast<uint8_t>(n >> 14 & 0x7f),
               static_cast<uint8_t>(n >> 7 & 0x7f),
               static_cast<uint8_t>(n & 0x7f)};
  out.insert(out.end(), frames.begin(), frames.end());
  return out;
}

// A 2.3 frame (plain 32-bit size).
Bytes frame23(std::string_view id, const Bytes& data) {
  Bytes out = bytes(id);
  const size_t n = data.size();
  // A 10-byte frame header: the 4-byte id, then a big-endian 32-bit size, then two zero flag
  // bytes.
  out.insert(out.end(), {static_cast<uint8_t>(n >> 24), static_cast<uint8_t>(n >> 16),
                         static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n), 0, 0});
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

// std::get throws if the value is not a string, which fails the test.
std::string text_of(const InputTag& t) { return std::get<std::string>(t.value); }

TEST(Id3v2, ReadsTextFramesInOrderWithTheirKeys) {
  // The leading 0 is the text encoding byte, Latin-1.
  Bytes frames = frame23("TIT2", {0, 'S', 'o', 'n', 'g'});
  // UTF-16 with a little-endian BOM: "Zoë".
  Bytes artist = frame23("TPE1", {1, 0xff, 0xfe, 'Z', 0, 'o', 0, 0xeb, 0, 0, 0});
  frames.insert(frames.end(), artist.begin(), artist.end());
  // Encoding 3 is UTF-8; the description "ORIG" and its 0 terminator come before the value, and
  // the description becomes part of the raw key.
  Bytes user = frame23("TXXX", {3, 'O', 'R', 'I', 'G', 0, '1', '9', '8', '7'});
  frames.insert(frames.end(), user.begin(), user.end());
  // A picture frame is not text, so it adds no entry; only three are expected.
  Bytes picture = frame23("APIC", {0, 1, 2, 3});
  frames.insert(frames.end(), picture.begin(), picture.end());
  const TagRevision revision = read_id3v2(tag(3, frames));
  ASSERT_EQ(revision.size(), 3u);
  EXPECT_EQ(revision[0].raw_key, "TIT2");
  EXPECT_EQ(revision[0].standard_key, StandardTagKey::kTrackTitle);
  EXPECT_EQ(text_of(revision[0]), "Song");
  EXPECT_EQ(revision[1].standard_key, StandardTagKey::kArtist);
  EXPECT_EQ(text_of(revision[1]), "Zo\xc3\xab");
  EXPECT_EQ(revision[2].raw_key, "TXXX:ORIG");
  EXPECT_EQ(revision[2].standard_key, StandardTagKey::kNone);
  EXPECT_EQ(text_of(revision[2]), "1987");
}

TEST(Id3v2, ReadsVersion22FramesAndUndoesUnsynchronisation) {
  // The frame size counts the bytes after resynchronisation.
  Bytes frames = {'T', 'T', '2', 0, 0, 3, 0, 'a', 0xff, 0x00};
  const TagRevision revision = read_id3v2(tag(2, frames, 0x80));
  ASSERT_EQ(revision.size(), 1u);
  EXPECT_EQ(revision[0].standard_key, StandardTagKey::kTrackTitle);
  // Latin-1 0xFF is U+00FF.
  EXPECT_EQ(text_of(revision[0]), "a\xc3\xbf");
}

TEST(Id3v2, DamagedOrMissingTagsGiveWhatIsThere) {
  // Without the "ID3" magic, no entries are produced.
  EXPECT_TRUE(read_id3v2(bytes("fLaC")).empty());
  // Three bytes are shorter than the 10-byte tag header, so the size is 0.
  EXPECT_EQ(id3v2_tag_size(bytes("ID3")), 0u);
  Bytes frames = frame23("TIT2", {0, 'x'});
  Bytes whole = tag(3, frames);
  // Cut inside the frame: nothing is read past the bytes present.
  Bytes cut(whole.begin(), whole.end() - 1);
  EXPECT_TRUE(read_id3v2(cut).empty());
  // A frame size far beyond the tag.
  whole[14] = 0x7f;
  EXPECT_TRUE(read_id3v2(whole).empty());
}

}  // namespace
}  // namespace kivolt
