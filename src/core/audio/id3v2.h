// The text frames of an ID3v2 tag (versions 2.2, 2.3 and 2.4) at the start
// of a file. Taggers put such a tag in front of FLAC files too, where the
// container's demuxer skips it; this reader recovers it so that its tags
// take precedence over the container's own, as they do for MP3 and AAC.
//
// Every length is checked against the bytes actually present: a damaged
// tag yields the frames read before the damage, never a read past the end.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "core/audio/tags.h"

namespace kivolt {

// Bytes the tag at the start of `header` (its first 10 bytes) spans,
// header included; 0 when `header` does not start an ID3v2 tag.
size_t id3v2_tag_size(std::span<const uint8_t> header);

// The text frames of the tag at the start of `tag` (the whole tag, or as
// much of it as the caller read) in frame order: raw key the frame
// identifier ("TXXX:" and the description for user text frames), value the
// first text of the frame converted to UTF-8. Empty without a tag.
TagRevision read_id3v2(std::span<const uint8_t> tag);

}  // namespace kivolt
