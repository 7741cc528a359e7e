// The text form of a fingerprint, stored under `fingerprint` in analysis
// dicts: every sub-fingerprint as 4 bytes little-endian, in order, in standard
// Base64 (RFC 4648 alphabet A-Z a-z 0-9 + /, "=" padding to a multiple of 4
// characters). The empty fingerprint is the empty string.
//
// Thread safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fingerprint/fingerprint.h"

namespace kivolt::fingerprint {

// The text form's format number, written as `fingerprint_version` beside it;
// a stored text of another version must not be decoded.
inline constexpr uint32_t kFormatVersion = 1;

// 4 * ceil(4 * words / 3) characters.
std::string encode_base64(const Fingerprint& fingerprint);

// The fingerprint `text` encodes, white space at both ends ignored; nothing
// (the text is invalid, and the caller names the failure) when the length is
// not a multiple of 4, a character is outside the alphabet, "=" stands
// anywhere but at the end of a 4-character group (at most two), or the bytes
// do not make whole 32-bit words.
std::optional<Fingerprint> decode_base64(std::string_view text);

}  // namespace kivolt::fingerprint
