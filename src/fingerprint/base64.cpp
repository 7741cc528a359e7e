/*
 * Converts fingerprints to and from Base64 text. Encoding first lays every word out as 4
 * little-endian bytes, then packs each 3 bytes into four 6-bit digits. Decoding trims spaces,
 * checks each 4-character group, unpacks it into bytes and reassembles the words.
 */
#include "fingerprint/base64.h"

#include <algorithm>
#include <array>

namespace kivolt::fingerprint {
namespace {

constexpr char kAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kPad = '=';
constexpr size_t kGroupChars = 4;
constexpr size_t kGroupBytes = 3;
constexpr size_t kBitsPerChar = 6;
constexpr size_t kWordBytes = 4;

// Marks bytes that are not Base64 digits in the reverse table.
constexpr uint8_t kNotADigit = 0xFF;

// Built at compile time: every byte maps to kNotADigit except the 64 alphabet characters, which
// map to their digit value.
constexpr std::array<uint8_t, 256> reverse_alphabet() {
  std::array<uint8_t, 256> table{};
  table.fill(kNotADigit);
  for (uint8_t v = 0; v < 64; ++v) {
    table[static_cast<unsigned char>(kAlphabet[v])] = v;
  }
  return table;
}
constexpr std::array<uint8_t, 256> kDigitValue = reverse_alphabet();

constexpr bool is_ascii_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' ||
         c == '\r';
}

std::string_view trim_ascii_space(std::string_view s) {
  while (!s.empty() && is_ascii_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_ascii_space(s.back())) s.remove_suffix(1);
  return s;
}

// Padding may only end a group: "xx==" or "xxx=".
bool padding_well_placed(std::string_view group) {
  // decode_base64 has already checked that the length is a multiple of 4, so the group holds four
  // characters.
  if (group[0] == kPad || group[1] == kPad) return false;
  return group[2] != kPad || group[3] == kPad;
}

}  // namespace

std::string encode_base64(const Fingerprint& fingerprint) {
  std::string bytes;
  bytes.reserve(fingerprint.size() * kWordBytes);
  for (uint32_t word : fingerprint) {
    for (size_t i = 0; i < kWordBytes; ++i) {
      bytes.push_back(static_cast<char>((word >> (8 * i)) & 0xFF));
    }
  }
  std::string text;
  text.reserve((bytes.size() + kGroupBytes - 1) / kGroupBytes * kGroupChars);
  for (size_t pos = 0; pos < bytes.size(); pos += kGroupBytes) {
    const size_t n = std::min(kGroupBytes, bytes.size() - pos);
    uint32_t bits = 0;
    // A short final group is filled with zero bytes so its real bytes take the high bits.
    for (size_t i = 0; i < kGroupBytes; ++i) {
      const auto byte = i < n ? static_cast<unsigned char>(bytes[pos + i]) : 0u;
      bits = (bits << 8) | byte;
    }
    // n bytes fill n + 1 digits; the rest of the group is padding.
    for (size_t i = 0; i < kGroupChars; ++i) {
      const size_t shift = kBitsPerChar * (kGroupChars - 1 - i);
      // Example: the word 1 gives bytes 01 00 00 00; the first group packs 0x010000 into AQAA and
      // the last, one byte 00, into AA==, so the text is AQAAAA==.
      text.push_back(i <= n ? kAlphabet[(bits >> shift) & 0x3F] : kPad);
    }
  }
  return text;
}

std::optional<Fingerprint> decode_base64(std::string_view text) {
  text = trim_ascii_space(text);
  if (text.size() % kGroupChars != 0) return std::nullopt;
  std::string bytes;
  bytes.reserve(text.size() / kGroupChars * kGroupBytes);
  for (size_t pos = 0; pos < text.size(); pos += kGroupChars) {
    const std::string_view group = text.substr(pos, kGroupChars);
    if (!padding_well_placed(group)) return std::nullopt;
    uint32_t bits = 0;
    size_t pads = 0;
    for (char c : group) {
      uint8_t value = 0;
      if (c == kPad) {
        ++pads;
      } else {
        value = kDigitValue[static_cast<unsigned char>(c)];
        if (value == kNotADigit) return std::nullopt;
      }
      // A pad contributes six zero bits, so every group yields 24 bits and pads only shorten the
      // bytes taken from the top.
      bits = (bits << kBitsPerChar) | value;
    }
    for (size_t i = 0; i < kGroupBytes - pads; ++i) {
      const size_t shift = 8 * (kGroupBytes - 1 - i);
      bytes.push_back(static_cast<char>((bits >> shift) & 0xFF));
    }
  }
  // Rejects text whose byte count is not a whole number of 32-bit words, e.g. AQAA alone, which
  // gives 3 bytes.
  if (bytes.size() % kWordBytes != 0) return std::nullopt;
  Fingerprint words(bytes.size() / kWordBytes);
  for (size_t j = 0; j < words.size(); ++j) {
    uint32_t word = 0;
    // Counts i down so the byte at offset 3 ends up most significant, undoing the little-endian
    // layout of encode_base64.
    for (size_t i = kWordBytes; i-- > 0;) {
      const auto byte = static_cast<unsigned char>(bytes[j * kWordBytes + i]);
      word = (word << 8) | byte;
    }
    words[j] = word;
  }
  return words;
}

}  // namespace kivolt::fingerprint
