#include "util/utf8.h"

namespace kivolt {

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

}  // namespace kivolt
