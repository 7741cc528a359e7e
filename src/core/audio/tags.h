// TrackTags: the metadata of one audio file folded into a small record, and
// the rules that turn the tags of the file's metadata readers into it. Every
// field keeps the first usable value that fills it.
//
// Thread safety: plain values and pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace kivolt {

struct TrackTags {
  std::optional<std::string> title;
  std::optional<std::string> artist;
  std::optional<std::string> album;
  std::optional<std::string> genre;
  std::optional<uint32_t> year;
  std::optional<uint32_t> original_year;
  std::optional<uint32_t> track_no;

  bool operator==(const TrackTags&) const = default;
};

// The metadata reader's classification of a tag; others are ignored.
enum class StandardTagKey {
  kNone,
  kTrackTitle,
  kArtist,
  kAlbum,
  kGenre,
  kDate,
  kReleaseDate,
  kOriginalDate,
  kTrackNumber,
};

// A tag present without a value.
struct TagFlag {
  bool operator==(const TagFlag&) const = default;
};
using TagBinary = std::vector<uint8_t>;
using TagValue = std::variant<std::string, int64_t, uint64_t, double, bool,
                              TagFlag, TagBinary>;

struct InputTag {
  std::string raw_key;  // as stored in the file
  StandardTagKey standard_key = StandardTagKey::kNone;
  TagValue value;
};

// One metadata revision: the tags in file order.
using TagRevision = std::vector<InputTag>;

// The value as text (integers in decimal, floats in shortest plain decimal,
// "true"/"false", "<flag>", binary as \0x.. per byte), trimmed of Unicode
// white space.
std::string tag_text(const TagValue& value);

// Fills a text field from `tag` when the field is absent and the text is not
// empty.
void set_str(std::optional<std::string>& field, const InputTag& tag);

// Fills a year field when absent and the text starts with exactly four ASCII
// digits.
void set_year(std::optional<uint32_t>& field, const InputTag& tag);

// Folds one revision into `tags`, earlier tags winning.
void merge_tags(TrackTags& tags, const TagRevision& revision);

}  // namespace kivolt
