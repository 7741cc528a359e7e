// ASCII-only case folding, for names that are matched case-insensitively
// (feature names, mode names, model labels). Bytes outside A-Z, non-ASCII
// bytes included, are left alone and must match exactly.
//
// Thread safety: pure functions.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>

namespace kivolt {

constexpr char ascii_lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c;
}

// `text` with A-Z lowered; every other byte unchanged.
inline std::string ascii_lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) c = ascii_lower(c);
  return lower;
}

// Equal byte lengths and equal bytes after ASCII lower-casing.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return ascii_lower(x) == ascii_lower(y);
  });
}

}  // namespace kivolt
