/*
 * Reads a binary logistic-regression model from a checksummed artifact and computes its
 * positive-class probability. from_artifact verifies the trailing SHA-256 digest and the magic,
 * then dispatches on the container version. read_version_1 checks the kind and schema and passes
 * the rest of the body on as the block. read_version_2 also checks payload version, flags, layout
 * words and exact payload and section lengths. Both end in read_logistic_block, which validates
 * the fixed fields and reads the coefficients; every failure returns as an ArtifactError.
 */
#include "models/logistic_regression.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "util/byte_reader.h"
#include "util/sha256.h"

namespace kivolt::models {

// Declared here, outside the unnamed namespace, so it is the same function the class names as a
// friend, and the version readers below can still call it.
std::variant<LogisticRegression, ArtifactError> read_logistic_block(
    std::span<const uint8_t> block);

namespace {

constexpr std::string_view kMagic = "VOMBATIX";
constexpr size_t kDigestBytes = 32;
constexpr uint16_t kLogisticKind = 1;
constexpr uint32_t kMaxFeatures = 1'000'000;
// Version 1: header of magic, version, kind and schema (44 bytes), the block,
// then the digest.
constexpr size_t kV1HeaderBytes = 44;
// Version 2: 60 header bytes before the payload.
constexpr size_t kV2HeaderBytes = 60;
constexpr uint16_t kPayloadVersion = 1;
constexpr uint16_t kLogisticSection = 1;
constexpr uint16_t kSectionVersion = 1;
constexpr size_t kSectionHeaderBytes = 8;
// Eight 4-byte fields precede the coefficients: n_features, fit_intercept, c, max_iter, tol,
// iterations_run, intercept and coefficient_count.
constexpr size_t kBlockFixedBytes = 32;

using Read = std::variant<LogisticRegression, ArtifactError>;

ArtifactError error(ArtifactErrorKind kind, uint32_t value = 0) {
  return {kind, value};
}

bool strictly_positive(float v) { return std::isfinite(v) && v > 0.0f; }

bool schema_matches(std::span<const uint8_t> schema,
                    const FeatureSchema& expected) {
  return std::equal(schema.begin(), schema.end(), expected.begin(),
                    expected.end());
}

// The caller has already checked that the body covers the 44 header bytes (magic 8, version 2,
// kind 2, schema 32). These reads therefore succeed, and block_bytes is everything left after
// them.
Read read_version_1(ByteReader& r, const FeatureSchema& expected,
                    size_t block_bytes) {
  const uint16_t kind = *r.u16();
  if (kind != kLogisticKind) {
    return error(ArtifactErrorKind::kUnsupportedKind, kind);
  }
  if (!schema_matches(*r.bytes(expected.size()), expected)) {
    return error(ArtifactErrorKind::kSchemaMismatch);
  }
  return read_logistic_block(*r.bytes(block_bytes));
}

Read read_version_2(ByteReader& r, const FeatureSchema& expected,
                    size_t body_bytes) {
  // 60 = magic 8 + version 2 + kind 2 + payload version 2 + flags 2 + payload length 4 + four
  // layout words 8 + schema 32. With that much room, the unchecked reads below all succeed.
  if (body_bytes < kV2HeaderBytes) return error(ArtifactErrorKind::kTruncated);
  const uint16_t kind = *r.u16();
  if (kind != kLogisticKind) {
    return error(ArtifactErrorKind::kUnsupportedKind, kind);
  }
  const uint16_t payload_version = *r.u16();
  if (payload_version != kPayloadVersion) {
    return error(ArtifactErrorKind::kUnsupportedPayloadVersion,
                 payload_version);
  }
  const uint16_t flags = *r.u16();
  if (flags != 0) {
    return error(ArtifactErrorKind::kUnsupportedRequiredFlags, flags);
  }
  const uint32_t payload_length = *r.u32();
  const uint16_t layout[] = {*r.u16(), *r.u16(), *r.u16(), *r.u16()};
  if (layout[0] != 1 || layout[1] != 0 || layout[2] != 1 || layout[3] != 0) {
    return error(ArtifactErrorKind::kInvalidPayload);
  }
  if (!schema_matches(*r.bytes(expected.size()), expected)) {
    return error(ArtifactErrorKind::kSchemaMismatch);
  }
  // The payload must fill the body exactly: a header length one byte too large reads as
  // truncation, and one byte too small as trailing bytes.
  const size_t available = body_bytes - kV2HeaderBytes;
  if (payload_length > available) return error(ArtifactErrorKind::kTruncated);
  if (payload_length < available) {
    return error(ArtifactErrorKind::kTrailingBytes);
  }
  ByteReader payload(*r.bytes(payload_length));
  const std::optional<uint16_t> section_type = payload.u16();
  if (!section_type) return error(ArtifactErrorKind::kTruncated);
  if (*section_type != kLogisticSection) {
    return error(ArtifactErrorKind::kInvalidPayload);
  }
  const std::optional<uint16_t> section_version = payload.u16();
  if (!section_version) return error(ArtifactErrorKind::kTruncated);
  if (*section_version != kSectionVersion) {
    return error(ArtifactErrorKind::kUnsupportedPayloadVersion,
                 *section_version);
  }
  const std::optional<uint32_t> section_length = payload.u32();
  if (!section_length) return error(ArtifactErrorKind::kTruncated);
  // payload_length is at least 8 here, since the three section-header reads above would otherwise
  // have failed, so the subtraction cannot wrap.
  const size_t section_room = payload_length - kSectionHeaderBytes;
  if (*section_length > section_room) {
    return error(ArtifactErrorKind::kTruncated);
  }
  if (*section_length < section_room) {
    return error(ArtifactErrorKind::kTrailingBytes);
  }
  if (*section_length < 4) return error(ArtifactErrorKind::kTruncated);
  return read_logistic_block(*payload.bytes(*section_length));
}

}  // namespace

Read read_logistic_block(std::span<const uint8_t> block) {
  if (block.size() < kBlockFixedBytes) {
    return error(ArtifactErrorKind::kTruncated);
  }
  ByteReader r(block);
  const uint32_t n_features = *r.u32();
  const uint32_t fit_intercept = *r.u32();
  const float c = *r.f32();
  const uint32_t max_iter = *r.u32();
  const float tol = *r.f32();
  const uint32_t iterations_run = *r.u32();
  const float intercept = *r.f32();
  const uint32_t coefficient_count = *r.u32();
  // Requires fit_intercept of 0 or 1, and 1 to 1,000,000 features with one coefficient each. c and
  // tol must be finite and above 0, max_iter at least 1, iterations_run between 1 and max_iter,
  // and the intercept finite.
  const bool valid = fit_intercept <= 1 && n_features >= 1 &&
                     n_features <= kMaxFeatures &&
                     coefficient_count == n_features && strictly_positive(c) &&
                     max_iter >= 1 && strictly_positive(tol) &&
                     iterations_run >= 1 && iterations_run <= max_iter &&
                     std::isfinite(intercept);
  if (!valid) return error(ArtifactErrorKind::kInvalidPayload);
  LogisticRegression model;
  // Capping the reservation by the bytes left (4 per float) stops a large declared count from
  // reserving more than the block can hold. For example, 1,000 features with 40 bytes left
  // reserves 10.
  model.coefficients_.reserve(std::min<size_t>(n_features, r.remaining() / 4));
  for (uint32_t i = 0; i < coefficient_count; ++i) {
    const std::optional<float> w = r.f32();
    if (!w) return error(ArtifactErrorKind::kTruncated);
    if (!std::isfinite(*w)) return error(ArtifactErrorKind::kInvalidPayload);
    model.coefficients_.push_back(*w);
  }
  // The block must end exactly after the last coefficient.
  if (r.remaining() > 0) return error(ArtifactErrorKind::kTrailingBytes);
  model.intercept_ = intercept;
  model.fit_intercept = fit_intercept == 1;
  model.c = c;
  model.max_iter = max_iter;
  model.tol = tol;
  model.iterations_run = iterations_run;
  return model;
}

Read LogisticRegression::from_artifact(std::span<const uint8_t> bytes,
                                       const FeatureSchema& expected) {
  // The last 32 bytes are the digest of everything before them. It is checked before the magic, so
  // any corruption, including corruption of the magic itself, reports a checksum mismatch.
  if (bytes.size() < kDigestBytes) return error(ArtifactErrorKind::kTruncated);
  const size_t body_bytes = bytes.size() - kDigestBytes;
  const std::span<const uint8_t> body = bytes.first(body_bytes);
  const Sha256Digest digest = sha256(body);
  if (!std::equal(digest.begin(), digest.end(), bytes.begin() + body_bytes)) {
    return error(ArtifactErrorKind::kChecksumMismatch);
  }
  ByteReader r(body);
  const std::optional<std::span<const uint8_t>> magic = r.bytes(kMagic.size());
  if (!magic || !std::equal(magic->begin(), magic->end(), kMagic.begin())) {
    return error(ArtifactErrorKind::kInvalidMagic);
  }
  const std::optional<uint16_t> version = r.u16();
  if (!version) return error(ArtifactErrorKind::kTruncated);
  switch (*version) {
    case 1:
      if (body_bytes < kV1HeaderBytes) {
        return error(ArtifactErrorKind::kTruncated);
      }
      return read_version_1(r, expected, body_bytes - kV1HeaderBytes);
    case 2:
      return read_version_2(r, expected, body_bytes);
    default:
      return error(ArtifactErrorKind::kUnsupportedVersion, *version);
  }
}

std::variant<float, std::string> LogisticRegression::predict_positive_proba(
    std::span<const float> row) const {
  if (row.size() != coefficients_.size()) {
    return "expected " + std::to_string(coefficients_.size()) +
           " features, got " + std::to_string(row.size());
  }
  for (size_t j = 0; j < row.size(); ++j) {
    if (!std::isfinite(row[j])) {
      return "feature at row 0, column " + std::to_string(j) +
             " is not finite";
    }
  }
  float z = intercept_;
  for (size_t j = 0; j < row.size(); ++j) z += coefficients_[j] * row[j];
  if (!std::isfinite(z)) return std::string("prediction for row 0 is not finite");
  // Both branches call exp with a non-positive argument, so its result stays in (0, 1] and cannot
  // overflow. For example, z = -100 uses exp(-100) instead of exp(100), which is infinite in
  // float.
  if (z >= 0.0f) return 1.0f / (1.0f + std::exp(-z));
  const float e = std::exp(z);
  return e / (1.0f + e);
}

}  // namespace kivolt::models
