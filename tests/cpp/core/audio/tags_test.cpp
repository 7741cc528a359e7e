/*
 * Tests tag handling: the text form of each TagValue alternative, four-digit year parsing, track
 * numbers, and merge_tags, where the first usable value of a field wins even across separate
 * calls. It also checks that the original year is taken from raw keys matched without regard to
 * case.
 */
#include "core/audio/tags.h"

#include <gtest/gtest.h>

namespace kivolt {
namespace {

using K = StandardTagKey;

// The raw key defaults to empty, so only the standard key matters unless one is given.
InputTag tag(K key, TagValue value, std::string raw = "") {
  return {std::move(raw), key, std::move(value)};
}

TEST(Tags, TextForms) {
  const struct {
    TagValue value;
    const char* text;
  } kCases[] = {
      {std::string("  padded \xC2\xA0"), "padded"},
      {int64_t{-42}, "-42"},
      {uint64_t{18446744073709551615u}, "18446744073709551615"},
      {2.5, "2.5"},
      {3.0, "3"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {true, "true"},
      {TagFlag{}, "<flag>"},
      {TagBinary{0x00, 0xAB}, "\\0x00\\0xab"},
  };
  for (const auto& c : kCases) EXPECT_EQ(tag_text(c.value), c.text);
}

TEST(Tags, YearsNeedExactlyFourLeadingDigits) {
  const struct {
    const char* text;
    std::optional<uint32_t> year;
  } kCases[] = {
      {"2019-05-01", 2019}, {"1999  ", 1999}, {"99", std::nullopt},
      {"12345", std::nullopt}, {"May 2019", std::nullopt}, {"0000", 0u},
  };
  for (const auto& c : kCases) {
    std::optional<uint32_t> year;
    set_year(year, tag(K::kDate, std::string(c.text)));
    EXPECT_EQ(year, c.year) << c.text;
  }
}

TEST(Tags, TrackNumbers) {
  const struct {
    TagValue value;
    std::optional<uint32_t> track;
  } kCases[] = {
      {std::string(" 4/10 "), 4u},        {std::string("07"), 7u},
      {std::string("A1"), std::nullopt},  {std::string("99999999999"), std::nullopt},
      {uint64_t{5}, 5u},                  {std::string("4294967295"), 4294967295u},
  };
  for (const auto& c : kCases) {
    TrackTags tags;
    merge_tags(tags, {tag(K::kTrackNumber, c.value)});
    EXPECT_EQ(tags.track_no, c.track) << tag_text(c.value);
  }
}

TEST(Tags, FirstUsableValueWins) {
  TrackTags tags;
  // The blank title is skipped, so "A" wins over "Z"; "19" is no usable year, so the release date
  // fills it; the second call adds the artist but changes neither the title nor the year.
  merge_tags(tags, {tag(K::kTrackTitle, std::string("   ")),
                    tag(K::kTrackTitle, std::string("A")),
                    tag(K::kTrackTitle, std::string("Z")),
                    tag(K::kDate, std::string("19")),
                    tag(K::kReleaseDate, std::string("2001-02-03"))});
  merge_tags(tags, {tag(K::kTrackTitle, std::string("B")),
                    tag(K::kArtist, std::string("Someone")),
                    tag(K::kDate, std::string("1980"))});
  EXPECT_EQ(tags.title, "A");
  EXPECT_EQ(tags.artist, "Someone");
  EXPECT_EQ(tags.year, 2001u);
}

TEST(Tags, OriginalYearFromRawKeys) {
  const struct {
    const char* raw_key;
    bool fills;
  } kCases[] = {
      {"TXXX:originalYear", true}, {"txxx:ORIGINALDATE", true},
      {"TDOR", true},              {"tory", true},
      {"originalyear", true},      {"TXXX:year", false},
      {"txxx:", false},            {"original", false},
  };
  for (const auto& c : kCases) {
    TrackTags tags;
    merge_tags(tags, {tag(K::kNone, std::string("1987"), c.raw_key)});
    EXPECT_EQ(tags.original_year.has_value(), c.fills) << c.raw_key;
  }
  // An original-date tag that came first keeps its value.
  TrackTags tags;
  merge_tags(tags, {tag(K::kOriginalDate, std::string("1970")),
                    tag(K::kNone, std::string("1987"), "TDOR")});
  EXPECT_EQ(tags.original_year, 1970u);
}

}  // namespace
}  // namespace kivolt
