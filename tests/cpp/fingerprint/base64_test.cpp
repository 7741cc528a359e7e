#include "fingerprint/base64.h"

#include <gtest/gtest.h>

#include <cctype>
#include <random>
#include <string>
#include <string_view>

namespace kivolt::fingerprint {
namespace {

// Expected texts from Python's base64.b64encode of the little-endian words.
const struct {
  Fingerprint words;
  const char* text;
} kKnownEncodings[] = {
    {{}, ""},
    {{0x00000000}, "AAAAAA=="},
    {{0x04030201}, "AQIDBA=="},
    {{0xFFFFFFFF}, "/////w=="},
    {{0x04030201, 0x08070605}, "AQIDBAUGBwg="},
    {{0x12345678, 0x12345678, 0x12345678}, "eFY0EnhWNBJ4VjQS"},
    {{1, 2, 3, 4}, "AQAAAAIAAAADAAAABAAAAA=="},
};

Fingerprint random_words(std::mt19937& rng, size_t n) {
  Fingerprint words(n);
  for (uint32_t& w : words) w = static_cast<uint32_t>(rng());
  return words;
}

TEST(FingerprintBase64, EncodesKnownValues) {
  for (const auto& c : kKnownEncodings) {
    EXPECT_EQ(encode_base64(c.words), c.text);
    EXPECT_EQ(decode_base64(c.text), c.words) << c.text;
  }
}

TEST(FingerprintBase64, RoundTripsEveryLength) {
  std::mt19937 rng(11);
  for (size_t n = 0; n < 40; ++n) {
    const Fingerprint words = random_words(rng, n);
    const std::string text = encode_base64(words);
    EXPECT_EQ(text.size(), (4 * n + 2) / 3 * 4);
    EXPECT_EQ(decode_base64(text), words) << text;
  }
}

TEST(FingerprintBase64, DecodesLenientForms) {
  const struct {
    const char* text;
    Fingerprint words;
  } kCases[] = {
      {"  AQIDBA==\n", {0x04030201}},  // white space at both ends
      {"\t\r\n\v\f ", {}},             // nothing but white space
      {"AQIDBA==", {0x04030201}},
      // Padding closes its own group only: 3 + 1 + 3 + 1 bytes.
      {"AQIDBA==AQIDBA==", {0x04030201, 0x04030201}},
      // Unused low bits of the last digit before padding are ignored.
      {"AQIDBB==", {0x04030201}},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(decode_base64(c.text), c.words) << c.text;
  }
}

TEST(FingerprintBase64, RejectsInvalidTexts) {
  const std::string_view kCases[] = {
      "abc",             // length not a multiple of 4
      "AQIDBA=",         // length not a multiple of 4
      "AQID",            // 3 bytes: no whole word
      "AAAAAAA=",        // 5 bytes
      "AQIDBA=A",        // "=" followed by a digit
      "AQIDBA=AAAAA",    // the same, although 3 + 2 + 3 bytes make 2 words
      "AQIDB=A=",        // "=" in the second place of a group
      "AQID====",        // a group of padding only
      "AQIDB===",        // three padding characters
      "=QIDBA==",        // padding at the start
      "AQ*DBA==",        // outside the alphabet
      "-QIDBA_=",        // the URL-safe alphabet is not accepted
      "AQID BA=",        // inner white space
      "AQIDB\xC3\xA9=",  // non-ASCII
      {"AQID\0A==", 8},  // NUL
  };
  for (std::string_view text : kCases) {
    EXPECT_FALSE(decode_base64(text).has_value()) << text;
  }
}

TEST(FingerprintBase64, AnyCharacterOutsideTheAlphabetInvalidates) {
  std::mt19937 rng(5);
  // 16 bytes: a lone "=" anywhere leaves 15, so padding invalidates too.
  const std::string text = encode_base64(random_words(rng, 4));
  for (size_t pos = 0; pos < text.size(); ++pos) {
    for (int byte = 0; byte < 256; ++byte) {
      const char c = static_cast<char>(byte);
      const bool digit = std::isalnum(byte) || c == '+' || c == '/';
      if (digit || c == text[pos]) continue;
      std::string mutated = text;
      mutated[pos] = c;
      EXPECT_FALSE(decode_base64(mutated).has_value())
          << "byte " << byte << " at " << pos;
    }
  }
}

TEST(FingerprintBase64, DecodedTextsReencodeToTheSameWords) {
  // Random texts over digits, padding, white space and junk: whatever
  // decodes must survive a round trip through the canonical form.
  constexpr char kPool[] = "AQw/+9==== \n*";
  std::mt19937 rng(17);
  for (int trial = 0; trial < 20000; ++trial) {
    std::string text(rng() % 17, ' ');
    for (char& c : text) c = kPool[rng() % (sizeof(kPool) - 1)];
    const std::optional<Fingerprint> words = decode_base64(text);
    if (!words) continue;
    EXPECT_EQ(decode_base64(encode_base64(*words)), words) << text;
  }
}

}  // namespace
}  // namespace kivolt::fingerprint
