// The errors of reading a model artifact, and their texts.
//
// Thread safety: plain values.
#pragma once

#include <cstdint>
#include <string>

namespace kivolt::models {

enum class ArtifactErrorKind : uint8_t {
  kTruncated,
  kInvalidMagic,
  kUnsupportedVersion,
  kUnsupportedPayloadVersion,
  kUnsupportedRequiredFlags,
  kUnsupportedKind,
  kChecksumMismatch,
  kSchemaMismatch,
  kInvalidPayload,
  kTrailingBytes,
};

struct ArtifactError {
  ArtifactErrorKind kind;
  uint32_t value = 0;  // the version, kind or flags the error names

  // "model artifact is truncated", "unsupported model artifact version 3", ...
  std::string text() const;
};

}  // namespace kivolt::models
