// UTF-8 validation by the rules of RFC 3629 (no overlong forms, no UTF-16
// surrogates U+D800..U+DFFF, nothing past U+10FFFF), and trimming and
// splitting UTF-8 text at Unicode white space.
//
// Thread safety: pure functions.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace kivolt {

enum class Utf8Status { kValid, kTruncated, kInvalid };

// Checks the one character whose first byte is text[pos] (pos < size).
// kTruncated: the bytes present are a valid start but the text ends before
// the character does. On kValid, `length` is the character's byte count (1-4).
Utf8Status check_utf8_char(std::string_view text, size_t pos, size_t& length);

// Whether the whole text is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);

// `text` without the characters of the Unicode White_Space property at its
// ends. Bytes that are not valid UTF-8 count as content.
std::string_view trim_white_space(std::string_view text);

// The words of `text` between runs of Unicode white space (leading and
// trailing white space gives no empty words). Bytes that are not valid
// UTF-8 count as content.
std::vector<std::string_view> split_white_space(std::string_view text);

}  // namespace kivolt
