/*
 * Turns an ArtifactError into its message, inserting the stored value in decimal for version and
 * kind errors and in hexadecimal for flags errors.
 */
#include "models/artifact_error.h"

#include <cstdio>

namespace kivolt::models {

std::string ArtifactError::text() const {
  const std::string v = std::to_string(value);
  switch (kind) {
    case ArtifactErrorKind::kTruncated:
      return "model artifact is truncated";
    case ArtifactErrorKind::kInvalidMagic:
      return "model artifact has invalid magic";
    case ArtifactErrorKind::kUnsupportedVersion:
      return "unsupported model artifact version " + v;
    case ArtifactErrorKind::kUnsupportedPayloadVersion:
      return "unsupported model payload version " + v;
    case ArtifactErrorKind::kUnsupportedRequiredFlags: {
      // Sixteen bytes hold the widest result: "0x", eight hex digits for a full uint32_t, and the
      // NUL. A value of 5 prints as 0x0005.
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%04x", value);
      return std::string("unsupported required artifact flags ") + hex;
    }
    case ArtifactErrorKind::kUnsupportedKind:
      return "unsupported model artifact kind " + v;
    case ArtifactErrorKind::kChecksumMismatch:
      return "model artifact checksum mismatch";
    case ArtifactErrorKind::kSchemaMismatch:
      return "model artifact feature schema mismatch";
    case ArtifactErrorKind::kInvalidPayload:
      return "model artifact payload is invalid";
    case ArtifactErrorKind::kTrailingBytes:
      return "model artifact contains trailing bytes";
  }
  // Reached only for a kind value outside the listed enumerators.
  return "model artifact payload is invalid";
}

}  // namespace kivolt::models
