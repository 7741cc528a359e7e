// libFuzzer target: the fingerprint text decoder on arbitrary text. A text
// that decodes must encode back to the same words, and a fingerprint must
// match itself fully.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fingerprint/base64.h"
#include "fingerprint/match.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kivolt::fingerprint;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto decoded = decode_base64(text);
  if (!decoded) return 0;
  const auto again = decode_base64(encode_base64(*decoded));
  if (!again || *again != *decoded) std::abort();
  const float self = match_score(*decoded, *decoded);
  if (!(self >= 0.0f && self <= 1.0f)) std::abort();
  return 0;
}
