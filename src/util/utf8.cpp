#include "util/utf8.h"

#include <algorithm>
#include <utility>

namespace kivolt {
namespace {

// The code points with the Unicode White_Space property, ranges inclusive.
constexpr std::pair<char32_t, char32_t> kWhiteSpace[] = {
    {0x09, 0x0D},     {0x20, 0x20},     {0x85, 0x85},     {0xA0, 0xA0},
    {0x1680, 0x1680}, {0x2000, 0x200A}, {0x2028, 0x2029}, {0x202F, 0x202F},
    {0x205F, 0x205F}, {0x3000, 0x3000},
};

// Whether a valid character of `length` bytes at text[pos] is white space.
bool is_white_space_at(std::string_view text, size_t pos, size_t length) {
  char32_t c = static_cast<unsigned char>(text[pos]);
  if (length > 1) {
    c &= 0x7F >> length;  // the lead byte's payload bits
    for (size_t i = 1; i < length; ++i) {
      c = (c << 6) | (static_cast<unsigned char>(text[pos + i]) & 0x3F);
    }
  }
  return std::any_of(
      std::begin(kWhiteSpace), std::end(kWhiteSpace),
      [c](const auto& range) { return c >= range.first && c <= range.second; });
}

// The byte length of the white-space character starting at text[pos], or 0.
size_t white_space_length(std::string_view text, size_t pos) {
  size_t length = 0;
  if (check_utf8_char(text, pos, length) != Utf8Status::kValid) return 0;
  return is_white_space_at(text, pos, length) ? length : 0;
}

}  // namespace

Utf8Status check_utf8_char(std::string_view text, size_t pos, size_t& length) {
  const auto byte = [&](size_t i) {
    return static_cast<unsigned char>(text[pos + i]);
  };
  const unsigned char lead = byte(0);
  if (lead < 0x80) {
    length = 1;
    return Utf8Status::kValid;
  }
  // The second byte's range depends on the lead byte (this is what excludes
  // overlong forms, surrogates and code points past U+10FFFF); later bytes
  // are plain continuation bytes.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    return Utf8Status::kInvalid;
  }
  for (size_t i = 1; i < length; ++i) {
    if (pos + i >= text.size()) return Utf8Status::kTruncated;
    const unsigned char c = byte(i);
    if (i == 1 ? (c < lo || c > hi) : (c < 0x80 || c > 0xBF)) {
      return Utf8Status::kInvalid;
    }
  }
  return Utf8Status::kValid;
}

bool is_valid_utf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t length = 0;
    if (check_utf8_char(text, pos, length) != Utf8Status::kValid) return false;
    pos += length;
  }
  return true;
}

std::string_view trim_white_space(std::string_view text) {
  while (!text.empty()) {
    const size_t length = white_space_length(text, 0);
    if (length == 0) break;
    text.remove_prefix(length);
  }
  while (!text.empty()) {
    // The last character starts at most 3 continuation bytes from the end.
    size_t start = text.size() - 1;
    while (start > 0 && text.size() - start < 4 &&
           (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80) {
      --start;
    }
    const size_t length = white_space_length(text, start);
    if (length == 0 || start + length != text.size()) break;
    text.remove_suffix(length);
  }
  return text;
}

std::vector<std::string_view> split_white_space(std::string_view text) {
  std::vector<std::string_view> words;
  size_t word_start = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t space = white_space_length(text, pos);
    if (space > 0) {
      if (pos > word_start) words.push_back(text.substr(word_start, pos - word_start));
      pos += space;
      word_start = pos;
      continue;
    }
    size_t length = 1;
    if (check_utf8_char(text, pos, length) != Utf8Status::kValid) length = 1;
    pos += length;
  }
  if (pos > word_start) words.push_back(text.substr(word_start));
  return words;
}

}  // namespace kivolt
