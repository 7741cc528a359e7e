/*
 * Tests reading the logistic model artifact and its predictions by editing the shipped artifact in
 * place. The put_ helpers overwrite little-endian fields at fixed offsets, and redigest recomputes
 * the trailing SHA-256 so that an edit reaches the field checks instead of failing the checksum.
 * The mutation table pairs each edit with the exact error text, and version_2 rewraps the same
 * block in a version-2 container. A seeded fuzz loop only requires that reading never crashes.
 */
#include "models/logistic_regression.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <functional>
#include <limits>
#include <random>
#include <vector>

#include "aggression/assets/shipped_artifacts.h"
#include "util/sha256.h"

#include "test_floats.h"

namespace kivolt::models {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes shipped() {
  const auto a = legacy_aggression_artifact();
  return {a.begin(), a.end()};
}

// Rewrites the trailing digest so that only the edited field is wrong.
void redigest(Bytes& b) {
  // The last 32 bytes hold the SHA-256 of every byte before them. Below 32 bytes, body would wrap
  // around, so callers keep at least 32.
  const size_t body = b.size() - 32;
  const Sha256Digest d = sha256(std::span(b).first(body));
  std::copy(d.begin(), d.end(), b.begin() + body);
}

// Little-endian: put_u16(b, 8, 3) stores 0x03 at 8 and 0x00 at 9.
void put_u16(Bytes& b, size_t at, uint16_t v) {
  b[at] = v & 0xff;
  b[at + 1] = v >> 8;
}
void put_u32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = (v >> (8 * i)) & 0xff;
}
void put_f32(Bytes& b, size_t at, float v) { put_u32(b, at, std::bit_cast<uint32_t>(v)); }

// Version-1 offsets: the logistic block starts at 44.
constexpr size_t kBlock = 44;

std::string read_error(const Bytes& b,
                       const FeatureSchema& schema = kLegacyAggressionSchema) {
  // An error becomes its text and a model read without error becomes "ok", so each test compares
  // one string.
  const auto r = LogisticRegression::from_artifact(b, schema);
  if (const auto* e = std::get_if<ArtifactError>(&r)) return e->text();
  return "ok";
}

// The shipped block wrapped in a version-2 container.
Bytes version_2(uint16_t flags) {
  const Bytes v1 = shipped();
  // Drops the 44-byte version-1 header and the 32-byte digest, leaving the 224-byte block of the
  // shipped file.
  const Bytes block(v1.begin() + kBlock, v1.end() - 32);
  // Keeps the 8 bytes before the version field. The size is 60 header bytes, an 8-byte section
  // header, the block and a 32-byte digest: 92 + 8 + 224 = 324.
  Bytes b(v1.begin(), v1.begin() + 8);
  b.resize(92 + 8 + block.size());
  put_u16(b, 8, 2);
  put_u16(b, 10, 1);
  put_u16(b, 12, 1);
  put_u16(b, 14, flags);
  // Counts the section header plus the block. One less leaves a byte uncounted, which
  // VersionTwoContainers expects to be refused as trailing.
  put_u32(b, 16, static_cast<uint32_t>(8 + block.size()));
  put_u16(b, 20, 1);
  put_u16(b, 24, 1);
  std::copy(kLegacyAggressionSchema.begin(), kLegacyAggressionSchema.end(),
            b.begin() + 28);
  put_u16(b, 60, 1);
  put_u16(b, 62, 1);
  // Section header: 16-bit fields at 60 and 62, the second read as the payload version, then the
  // block's byte count.
  put_u32(b, 64, static_cast<uint32_t>(block.size()));
  std::copy(block.begin(), block.end(), b.begin() + 68);
  redigest(b);
  return b;
}

TEST(ModelArtifact, ShippedLegacyModelReads) {
  const auto r = LogisticRegression::from_artifact(shipped(), kLegacyAggressionSchema);
  ASSERT_TRUE(std::holds_alternative<LogisticRegression>(r));
  const auto& model = std::get<LogisticRegression>(r);
  EXPECT_EQ(model.n_features(), 48u);
  // 300 = 44 header bytes + a 224-byte block (48 four-byte coefficients from block offset 32) + 32
  // digest bytes.
  EXPECT_EQ(shipped().size(), 300u);
  EXPECT_TRUE(model.fit_intercept);
}

struct Mutation {
  const char* name;
  std::function<void(Bytes&)> edit;
  // When false, the stale digest makes the checksum check answer. When true, the digest is rebuilt
  // and the edited field itself must be caught.
  bool redigest;
  const char* text;
};

class ArtifactMutations : public ::testing::TestWithParam<Mutation> {};

TEST_P(ArtifactMutations, AreRefusedWithTheirText) {
  Bytes b = shipped();
  GetParam().edit(b);
  if (GetParam().redigest) redigest(b);
  EXPECT_EQ(read_error(b), GetParam().text);
}


// Unredigested edits to the magic, a coefficient or the digest all give the checksum error, so the
// digest is checked before any field. A 20-byte file is truncated rather than mismatched, so
// length comes first. The counts at +0 and +28 must agree, the flag at +4 must not be 2, and
// iterations at +20 are refused at 0 and 101.
INSTANTIATE_TEST_SUITE_P(
    Table, ArtifactMutations,
    ::testing::Values(
        Mutation{"FlippedMagic", [](Bytes& b) { b[0] ^= 1; }, false,
                 "model artifact checksum mismatch"},
        Mutation{"FlippedCoefficient", [](Bytes& b) { b[200] ^= 0x80; }, false,
                 "model artifact checksum mismatch"},
        Mutation{"FlippedDigest", [](Bytes& b) { b.back() ^= 1; }, false,
                 "model artifact checksum mismatch"},
        Mutation{"WrongMagic", [](Bytes& b) { b[0] = 'X'; }, true,
                 "model artifact has invalid magic"},
        Mutation{"Version3", [](Bytes& b) { put_u16(b, 8, 3); }, true,
                 "unsupported model artifact version 3"},
        Mutation{"Kind2", [](Bytes& b) { put_u16(b, 10, 2); }, true,
                 "unsupported model artifact kind 2"},
        Mutation{"Schema", [](Bytes& b) { b[12] ^= 1; }, true,
                 "model artifact feature schema mismatch"},
        Mutation{"CountAlone", [](Bytes& b) { put_u32(b, kBlock + 28, 49); }, true,
                 "model artifact payload is invalid"},
        Mutation{"BothCounts",
                 [](Bytes& b) {
                   // Both counts at 49 ask for a coefficient beyond the 48 present, so the reader
                   // runs out of bytes instead of seeing counts that disagree.
                   put_u32(b, kBlock, 49);
                   put_u32(b, kBlock + 28, 49);
                 },
                 true, "model artifact is truncated"},
        Mutation{"ExtraCoefficient",
                 [](Bytes& b) { b.insert(b.end() - 32, {0, 0, 0, 0}); }, true,
                 "model artifact contains trailing bytes"},
        Mutation{"NegativeZeroC", [](Bytes& b) { put_f32(b, kBlock + 8, -0.0f); },
                 true, "model artifact payload is invalid"},
        Mutation{"InfiniteTol", [](Bytes& b) { put_f32(b, kBlock + 16, kInf); },
                 true, "model artifact payload is invalid"},
        Mutation{"NoIterations", [](Bytes& b) { put_u32(b, kBlock + 20, 0); },
                 true, "model artifact payload is invalid"},
        Mutation{"IterationsBeyondMax",
                 [](Bytes& b) { put_u32(b, kBlock + 20, 101); }, true,
                 "model artifact payload is invalid"},
        Mutation{"NaNIntercept", [](Bytes& b) { put_f32(b, kBlock + 24, kNaN); },
                 true, "model artifact payload is invalid"},
        Mutation{"NaNCoefficient", [](Bytes& b) { put_f32(b, kBlock + 40, kNaN); },
                 true, "model artifact payload is invalid"},
        Mutation{"FitInterceptTwo", [](Bytes& b) { put_u32(b, kBlock + 4, 2); },
                 true, "model artifact payload is invalid"},
        Mutation{"CutBelowTheBlock", [](Bytes& b) { b.resize(60); }, true,
                 "model artifact is truncated"},
        Mutation{"ShorterThanADigest", [](Bytes& b) { b.resize(20); }, false,
                 "model artifact is truncated"}),
    [](const auto& info) { return info.param.name; });

// Flag 0x0001 is refused as an unknown required flag. Offset 22, left zero by version_2, is
// refused when nonzero, and field 62 is the payload version.
TEST(ModelArtifact, VersionTwoContainers) {
  EXPECT_EQ(read_error(version_2(0)), "ok");
  EXPECT_EQ(read_error(version_2(1)), "unsupported required artifact flags 0x0001");
  Bytes trailing = version_2(0);
  put_u32(trailing, 16, static_cast<uint32_t>(trailing.size() - 92 - 1));
  redigest(trailing);
  EXPECT_EQ(read_error(trailing), "model artifact contains trailing bytes");
  Bytes layout = version_2(0);
  put_u16(layout, 22, 1);
  redigest(layout);
  EXPECT_EQ(read_error(layout), "model artifact payload is invalid");
  Bytes section = version_2(0);
  put_u16(section, 62, 4);
  redigest(section);
  EXPECT_EQ(read_error(section), "unsupported model payload version 4");
}

TEST(ModelArtifact, RandomMutationsNeverCrash) {
  // The fixed seed keeps the 10000 trials reproducible. Each trial makes 1 to 4 byte writes and,
  // one time in four, cuts the buffer to a random shorter length.
  std::mt19937 rng(7);
  const Bytes original = shipped();
  for (int i = 0; i < 10000; ++i) {
    Bytes b = original;
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) b[rng() % b.size()] = rng() & 0xff;
    if (rng() % 4 == 0) b.resize(rng() % b.size());
    // Half the damage hides behind a fresh digest, reaching the field checks.
    if (rng() % 2 == 0 && b.size() >= 32) redigest(b);
    (void)read_error(b);
  }
}

TEST(LogisticPrediction, ChecksTheRowAndStaysFinite) {
  const LogisticRegression model = std::get<LogisticRegression>(
      LogisticRegression::from_artifact(shipped(), kLegacyAggressionSchema));
  std::vector<float> row(47, 0.5f);
  EXPECT_EQ(std::get<std::string>(model.predict_positive_proba(row)),
            "expected 48 features, got 47");
  row.assign(48, 0.5f);
  row[5] = kNaN;
  EXPECT_EQ(std::get<std::string>(model.predict_positive_proba(row)),
            "feature at row 0, column 5 is not finite");
  // Large |z| in either direction: 0 or 1, never NaN.
  for (const float sign : {1.0f, -1.0f}) {
    Bytes b = shipped();
    // An intercept of ±100 with all coefficients zero gives z = ±100 for any row. 1/(1+e^-100)
    // rounds to 1.0f, and e^-100 is about 3.7e-44, both within 1e-30.
    put_f32(b, kBlock + 24, sign * 100.0f);
    for (size_t j = 0; j < 48; ++j) put_f32(b, kBlock + 32 + 4 * j, 0.0f);
    redigest(b);
    const auto m = std::get<LogisticRegression>(
        LogisticRegression::from_artifact(b, kLegacyAggressionSchema));
    const float p = std::get<float>(m.predict_positive_proba(std::vector<float>(48, 1.0f)));
    EXPECT_NEAR(p, sign > 0 ? 1.0f : 0.0f, 1e-30);
  }
}

}  // namespace
}  // namespace kivolt::models
