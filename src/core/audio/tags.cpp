/*
 * Folds the tags of one metadata revision into a TrackTags record. merge_tags routes each tag by
 * its standard key to set_str, set_year or set_track_number, and each of these reads the tag
 * through tag_text. Each fills its field only while the field is empty, so the first usable tag
 * wins and later ones are ignored. A raw key naming an original year or date can fill
 * original_year even without the standard key.
 */
#include "core/audio/tags.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "util/ascii.h"
#include "util/utf8.h"

namespace kivolt {
namespace {

// Shortest plain decimal (no exponent) that reads back as the same double.
std::string plain_decimal(double v) {
  // Handled before to_chars, which would write nan and inf; e.g. 1e21 comes out as
  // 1000000000000000000000 and 0.1 as 0.1.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[400];  // enough for the longest fixed form of a double
  const auto r =
      std::to_chars(buf, buf + sizeof(buf), v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::string leading_digits(std::string_view text) {
  size_t n = 0;
  while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
  return std::string(text.substr(0, n));
}

// A raw key that names an original year or date, such as TDOR or
// "TXXX:originalyear".
bool names_original_year(std::string_view raw_key) {
  const std::string key = ascii_lower(raw_key);
  std::string_view rest = key;
  // Lower-casing first makes TXXX:OriginalYear match as well as TDOR or tory.
  if (rest.size() >= 5 && rest.starts_with("txxx:")) rest.remove_prefix(5);
  return rest == "originalyear" || rest == "originaldate" || rest == "tory" ||
         rest == "tdor";
}

void set_track_number(std::optional<uint32_t>& field, const InputTag& tag) {
  if (field) return;
  // tag_text has already trimmed white space, so " 07/12" gives the digits 07 and the number 7.
  const std::string digits = leading_digits(tag_text(tag.value));
  if (digits.empty()) return;
  uint64_t value = 0;
  for (char d : digits) {
    value = value * 10 + static_cast<uint64_t>(d - '0');
    // Stops at the first step beyond uint32, leaving the field empty, so a long run of digits
    // cannot overflow the 64-bit sum either.
    if (value > std::numeric_limits<uint32_t>::max()) return;
  }
  field = static_cast<uint32_t>(value);
}

}  // namespace

std::string tag_text(const TagValue& value) {
  struct Visitor {
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(int64_t v) const { return std::to_string(v); }
    std::string operator()(uint64_t v) const { return std::to_string(v); }
    std::string operator()(double v) const { return plain_decimal(v); }
    std::string operator()(bool v) const { return v ? "true" : "false"; }
    std::string operator()(TagFlag) const { return "<flag>"; }
    std::string operator()(const TagBinary& bytes) const {
      // Each byte becomes \0x and two lower-case hex digits, e.g. 0xAB gives \0xab.
      static constexpr char kHex[] = "0123456789abcdef";
      std::string out;
      for (uint8_t b : bytes) {
        out += "\\0x";
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 15]);
      }
      return out;
    }
  };
  return std::string(trim_white_space(std::visit(Visitor{}, value)));
}

void set_str(std::optional<std::string>& field, const InputTag& tag) {
  if (field) return;
  std::string text = tag_text(tag.value);
  if (!text.empty()) field = std::move(text);
}

void set_year(std::optional<uint32_t>& field, const InputTag& tag) {
  if (field) return;
  const std::string digits = leading_digits(tag_text(tag.value));
  // Exactly four leading digits: 1999-05-01 gives 1999, while 199 or 19990 fill nothing; stoul
  // cannot fail on four digits.
  if (digits.size() != 4) return;
  field = static_cast<uint32_t>(std::stoul(digits));
}

void merge_tags(TrackTags& tags, const TagRevision& revision) {
  for (const InputTag& tag : revision) {
    switch (tag.standard_key) {
      case StandardTagKey::kTrackTitle:
        set_str(tags.title, tag);
        break;
      case StandardTagKey::kArtist:
        set_str(tags.artist, tag);
        break;
      case StandardTagKey::kAlbum:
        set_str(tags.album, tag);
        break;
      case StandardTagKey::kGenre:
        set_str(tags.genre, tag);
        break;
      case StandardTagKey::kDate:
      case StandardTagKey::kReleaseDate:
        set_year(tags.year, tag);
        break;
      case StandardTagKey::kOriginalDate:
        set_year(tags.original_year, tag);
        break;
      case StandardTagKey::kTrackNumber:
        set_track_number(tags.track_no, tag);
        break;
      case StandardTagKey::kNone:
        break;
    }
    // Runs for every tag, whatever its standard key, as long as original_year is still empty.
    if (!tags.original_year && names_original_year(tag.raw_key)) {
      set_year(tags.original_year, tag);
    }
  }
}

}  // namespace kivolt
